#!/usr/bin/env bash
# Sets everything up and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" test
ctest --test-dir "$root/build" --output-on-failure --timeout 600
