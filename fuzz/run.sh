#!/usr/bin/env bash
# Builds the fuzz target with clang and libFuzzer and runs it.
#   fuzz/run.sh [SECONDS] [JOBS]     (default 1800 seconds, 1 job)
# Crashing inputs land in fuzz/findings/; after a fix, keep each one in fuzz/regressions/,
# where the test suite replays it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-1800}
jobs=${2:-1}
build="$root/build-fuzz"
"$root/scripts/setup.sh" >/dev/null
command -v clang++ >/dev/null || {
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get install -y --no-install-recommends clang >/dev/null
}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DSOMNAREL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target dreamdb_fuzz fuzz_seeds >/dev/null

corpus="$build/corpus"
mkdir -p "$corpus" "$root/fuzz/findings"
"$build/fuzz/fuzz_seeds" "$corpus"
cp "$root"/fuzz/regressions/* "$corpus/"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0 # leaks are the test suite's business; here, crashes
cd "$build" # where libFuzzer writes the logs of its jobs
"$build/fuzz/dreamdb_fuzz" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
    -max_len=65536 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$root/fuzz/findings/" "$corpus"
