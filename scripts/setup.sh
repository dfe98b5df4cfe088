#!/usr/bin/env bash
# Installs the Debian packages Somnarel needs (only those missing), then configures and
# builds it in build/. With "test", also what the test suite needs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"

packages=(build-essential cmake qt6-base-dev qt6-qpa-plugins libsqlite3-dev fonts-wqy-microhei)
if [ "${1:-}" = test ]; then
    packages+=(xvfb xauth libx11-dev opencc desktop-file-utils appstream dpkg-dev file)
fi
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$(nproc)"
