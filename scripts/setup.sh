#!/usr/bin/env bash
# Installs the Debian packages Somnarel needs (only those missing), then configures and
# builds it in build/. With "test", also what the test suite needs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
# shellcheck source=packages.sh
source "$root/scripts/packages.sh"

packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-qpa-plugins libsqlite3-dev
          fonts-wqy-microhei)
if [ "${1:-}" = test ]; then
    # mdbtools-dev: libmdb, the second reader the Jet tests compare ours with.
    packages+=(mdbtools-dev xvfb xauth libx11-dev xdotool xclip imagemagick opencc desktop-file-utils
               appstream dpkg-dev file python3)
    command -v npm >/dev/null || packages+=(nodejs npm)
fi
install_missing "${packages[@]}"

testing=(-DBUILD_TESTING=OFF)
[ "${1:-}" = test ] && testing=(-DBUILD_TESTING=ON -DSOMNAREL_ALL_TESTS=ON)
# Ninja for a new build folder: a build with nothing to do takes a tenth of a second, where
# Makefiles rerun every target's moc step. A folder made before keeps its generator.
generator=()
[ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${testing[@]}"
cmake --build "$build" --parallel "$(nproc)"

# A second reader of Jet files, to cross-check ours in the tests.
if [ "${1:-}" = test ] && [ ! -d "$build/jet-reader/node_modules/mdb-reader" ]; then
    (cd "$build/jet-reader" && npm install --no-save --no-audit --no-fund mdb-reader@3.2.0)
fi
