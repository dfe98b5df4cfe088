#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: once on the normal build, then once
# more on a build with AddressSanitizer and UndefinedBehaviorSanitizer. The tests of a
# build run side by side, as many at a time as there are processors.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" test
ctest --test-dir "$root/build" --output-on-failure --timeout 600 --parallel "$(nproc)"

sanitized="$root/build-asan"
generator=()
[ -f "$sanitized/CMakeCache.txt" ] || generator=(-G Ninja)
cmake -S "$root" -B "$sanitized" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug -DSOMNAREL_SANITIZE=ON \
      -DSOMNAREL_ALL_TESTS=ON
cmake --build "$sanitized" --parallel "$(nproc)"
ctest --test-dir "$sanitized" --output-on-failure --timeout 600 --parallel "$(nproc)"
