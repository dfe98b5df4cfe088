#!/usr/bin/env bash
# Builds a fuzz target with clang and libFuzzer and runs it.
#   fuzz/run.sh [dreamdb|jet] [SECONDS] [JOBS] [RUNS]
#   (default: dreamdb, 1800 seconds, 1 job; RUNS stops it after that many executions)
# dreamdb starts from small SQLite dictionaries and Jet dictionaries; jet from Jet ones,
# and from the genuine Jet files in ../shared/fixtures/jet when they are there.
# Crashing inputs land in fuzz/findings/; after a fix, keep each one in
# fuzz/regressions/<target>/, where the test suite replays it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
target=${1:-dreamdb}
seconds=${2:-1800}
jobs=${3:-1}
runs=${4:-}
build="$root/build-fuzz"
"$root/scripts/setup.sh" >/dev/null
command -v clang++ >/dev/null || {
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get install -y --no-install-recommends clang >/dev/null
}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DSOMNAREL_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${target}_fuzz" fuzz_seeds jet_seeds >/dev/null

corpus="$build/corpus-$target"
mkdir -p "$corpus" "$root/fuzz/findings"
[ "$target" = jet ] || "$build/fuzz/fuzz_seeds" "$corpus"
"$build/fuzz/jet_seeds" "$corpus"
cp "$root/fuzz/regressions/$target"/* "$corpus/" 2>/dev/null || true
# Files written by the original engine, where present (they are not part of the project).
max_len=65536
if [ "$target" = jet ] && [ -d "$root/../shared/fixtures/jet" ]; then
    cp "$root"/../shared/fixtures/jet/*.mdb "$corpus/"
    max_len=300000
fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0 # leaks are the test suite's business; here, crashes
# (-close_fd_mask=3 below silences what the code under test writes to stdout and stderr.)
cd "$build" # where libFuzzer writes the logs of its jobs
"$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
    -max_len="$max_len" -timeout=10 -close_fd_mask=3 -rss_limit_mb=2048 -print_final_stats=1 \
    ${runs:+-runs="$runs"} -artifact_prefix="$root/fuzz/findings/$target-" "$corpus"
