#!/usr/bin/env bash
# Measures start-up, click and peak memory against baselines measured in the same run, and
# prints a Markdown table.   bench/run.sh [RUNS]   (default 9 runs a figure; medians)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-9}
build="$root/build-bench"
"$root/scripts/setup.sh" >/dev/null
command -v /usr/bin/time >/dev/null || {
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get install -y --no-install-recommends time >/dev/null
}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSOMNAREL_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A folder per dictionary with the start-up and click programs beside data/somra.dat.
setup_folder() { # setup_folder NAME DATABASE
    mkdir -p "$work/$1/data"
    cp "$2" "$work/$1/data/somra.dat"
    cp "$build/bench/bench_startup" "$build/bench/bench_click" "$build/bench/bench_find" \
        "$build/bench/bench_textfind" "$build/bench/bench_window" "$work/$1/"
}
setup_folder shipped "$build/data/somra.dat"
for rows in 20000 200000; do
    "$build/bench/gendict" "$work/gen$rows.dat" "$rows" 20 150
    setup_folder "rows$rows" "$work/gen$rows.dat"
done
# 1,000 categories of 3 keywords: finding a row's category walks the categories.
"$build/bench/gendict" "$work/cats1000.dat" 3000 1000 150
setup_folder cats1000 "$work/cats1000.dat"
# A million rows of short contents: the catalogue query must end well within its 10 s.
"$build/bench/gendict" "$work/rows1000000.dat" 1000000 20 20
setup_folder rows1000000 "$work/rows1000000.dat"
# The same 200,000 rows as a Jet 4.0 file, read into memory at start-up.
"$build/bench/gendict" "$work/jet200000.mdb" 200000 20 150 --jet
setup_folder jet200000 "$work/jet200000.mdb"

# measure COMMAND...: median wall time in ms and median peak memory in MiB over $runs runs.
measure() {
    local times=() memories=()
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        /usr/bin/time -f %M -o "$work/mem" "$@" >"$work/out" 2>"$work/err"
        end=$(date +%s%N)
        times+=($(((end - start) / 1000)))
        memories+=("$(tail -n 1 "$work/mem")")
    done
    local t m
    t=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    m=$(printf '%s\n' "${memories[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p")
    awk -v t="$t" -v m="$m" 'BEGIN { printf "%.1f %.1f\n", t / 1000, m / 1024 }'
}

read -r empty_ms empty_mib < <(measure "$build/bench/bench_empty")
read -r chinese_ms chinese_mib < <(measure "$build/bench/bench_empty" --chinese)
echo "| Figure | Measured | Baseline | Ratio | Target |"
echo "|---|---|---|---|---|"
printf '| empty Qt window: start, show, quit | %s ms, %s MiB | | | |\n' "$empty_ms" "$empty_mib"
printf '| the same with one line of Chinese text | %s ms, %s MiB | | | |\n' "$chinese_ms" "$chinese_mib"
for name in shipped rows20000 rows200000 cats1000; do
    db="$work/$name/data/somra.dat"
    read -r raw_ms _ < <(measure "$build/bench/bench_rawread" "$db")
    read -r start_ms start_mib < <(measure "$work/$name/bench_startup")
    base=$(awk -v a="$empty_ms" -v b="$raw_ms" 'BEGIN { printf "%.1f", a + b }')
    ratio_empty=$(awk -v a="$start_ms" -v b="$empty_ms" 'BEGIN { printf "%.2f", a / b }')
    ratio_base=$(awk -v a="$start_ms" -v b="$base" 'BEGIN { printf "%.2f", a / b }')
    extra_mib=$(awk -v a="$start_mib" -v b="$empty_mib" 'BEGIN { printf "%.1f", a - b }')
    case $name in
    shipped)
        printf '| start-up, shipped dictionary | %s ms | empty window %s ms | %s× | ≤ 1.5× |\n' \
            "$start_ms" "$empty_ms" "$ratio_empty"
        printf '| start-up, shipped dictionary | %s ms | window with Chinese text %s ms | %s× | |\n' \
            "$start_ms" "$chinese_ms" "$(awk -v a="$start_ms" -v b="$chinese_ms" 'BEGIN { printf "%.2f", a / b }')"
        printf '| peak memory, shipped dictionary | %s MiB | empty window %s MiB | +%s MiB | ≤ +15 MiB |\n' \
            "$start_mib" "$empty_mib" "$extra_mib" ;;
    cats1000)
        printf '| start-up, 3,000 rows in 1,000 categories | %s ms, %s MiB | empty window + raw read %s ms | %s× | |\n' \
            "$start_ms" "$start_mib" "$base" "$ratio_base" ;;
    *)
        printf '| start-up, %s rows | %s ms, %s MiB | empty window + raw read %s ms (raw read %s ms) | %s× | %s |\n' \
            "${name#rows}" "$start_ms" "$start_mib" "$base" "$raw_ms" "$ratio_base" \
            "$([ "$name" = rows200000 ] && echo '≤ 2.5×' || echo '')" ;;
    esac
done
read -r start_ms start_mib < <(measure "$work/jet200000/bench_startup")
printf '| start-up, 200000 rows in a Jet file | %s ms, %s MiB | | | |\n' "$start_ms" "$start_mib"
read -r start_ms start_mib < <(measure "$work/rows1000000/bench_startup")
printf '| start-up, 1000000 rows of 20 characters | %s ms, %s MiB | | | within the 10 s query limit |\n' \
    "$start_ms" "$start_mib"
for name in rows200000 jet200000; do
    read -r median p99 < <(cd "$work/$name" && ./bench_click 2>/dev/null)
    kind="SQLite file"
    [ "$name" = jet200000 ] && kind="Jet file"
    printf '| click at 200,000 rows, %s: query and pane | median %s µs, 99th percentile %s µs | | | median < 1000 µs |\n' \
        "$kind" "$median" "$p99"
done
for name in shipped rows200000; do
    read -r first median p99 keys < <(cd "$work/$name" && ./bench_find)
    printf '| find, %s: one keystroke matched, selected and drawn | median %s µs, 99th percentile %s µs (%s keystrokes); first use %s ms | | | median < 16000 µs |\n' \
        "$([ "$name" = shipped ] && echo 'shipped dictionary' || echo '200,000 rows')" \
        "$median" "$p99" "$keys" "$first"
done
# Chinese text looked for inside the interpretations: in the shipped dictionary, a character
# in many of them and a phrase in few; in the generated ones, whose rows all hold the same
# text, a phrase in every row and one in none (the whole table read).
textfind() { # textfind FOLDER DESCRIPTION PHRASE
    local first all step matches
    read -r first all step matches < <(cd "$work/$1" && ./bench_textfind "$3" 2>/dev/null)
    if [ "$first" = "-1.0" ]; then first="none"; else first="$first ms"; fi
    printf '| find inside the interpretations, %s, "%s" (%s found) | first match %s, all %s ms; longest step %s ms | | | at the shipped size all within the keystroke; steps of a few ms |\n' \
        "$2" "$3" "$matches" "$first" "$all" "$step"
}
textfind shipped "shipped dictionary" 蛇
textfind shipped "shipped dictionary" 蛇爬
textfind rows200000 "200,000 rows" 水流
textfind rows200000 "200,000 rows" 龙
textfind jet200000 "200,000 rows in a Jet file" 水流
textfind jet200000 "200,000 rows in a Jet file" 龙

# Dictionaries in bad states: the time from start to the window shown with its box.
command -v python3 >/dev/null || exit 0
echo
echo "| Dictionary | Window and box after | Box |"
echo "|---|---|---|"
bad_state() { # bad_state NAME DESCRIPTION: times bench_window in $work/NAME, 3 runs
    local ms runs=3
    read -r ms _ < <(measure "$work/$1/bench_window")
    printf '| %s | %s ms | %s |\n' "$2" "$ms" "$(sed -n 's/^box: //p' "$work/out")"
}
mkdir -p "$work/fifo/data" && mkfifo "$work/fifo/data/somra.dat"
cp "$build/bench/bench_window" "$work/fifo/"
bad_state fifo "a FIFO as the dictionary"
setup_folder wal "$build/data/somra.dat"
python3 - "$work/wal/data/somra.dat" <<'PY'
import os, sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("pragma journal_mode = wal")
db.execute("pragma wal_autocheckpoint = 0")
db.execute("update somra set content = content || '。' where id = 1")
os.remove(sys.argv[1] + "-shm")
os._exit(0) # leaves the change in the -wal file, which cannot be read without a -shm file
PY
bad_state wal "WAL, its -wal file without a -shm file"
setup_folder endless "$build/data/somra.dat"
python3 - "$work/endless/data/somra.dat" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("drop table somra")
db.execute("create view somra as with recursive r(n) as (select 1 union all select n + 1 from r)"
           " select n as id, 'c' as jmlb, 't' || n as title, 'x' as content from r")
db.commit()
PY
bad_state endless "an endless recursive view"
setup_folder locked "$build/data/somra.dat"
python3 - "$work/locked/data/somra.dat" <<'PY' &
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("begin exclusive")
time.sleep(600)
PY
locker=$!
sleep 1
bad_state locked "another program holding a write lock"
kill "$locker"
