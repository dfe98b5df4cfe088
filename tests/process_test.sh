#!/usr/bin/env bash
# Runs the built program as a person would, in a real X server without a window manager:
# with its dictionary, without it, and with a database engine that cannot start.
# usage: process_test.sh SOMNAREL DICTIONARY XWIN FAILINIT_LIBRARY   (inside xvfb-run)
set -u
somnarel=$1 dictionary=$2 xwin=$3 failinit=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0 passes=0

check() { # check DESCRIPTION COMMAND...
    if "${@:2}"; then
        passes=$((passes + 1))
    else
        echo "FAIL: $1"
        failures=$((failures + 1))
    fi
}

# The program as installed: its executable with data/somra.dat beside it, and a stand-in
# for the desktop's URL opener that records each address it is asked to open.
mkdir -p "$work/app/data" "$work/bin"
cp "$somnarel" "$work/app/somnarel"
cp "$dictionary" "$work/app/data/somra.dat"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
echo "\$1" >>"$work/opened"
SH
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH" XDG_CURRENT_DESKTOP=X-Generic
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export QT_QPA_PLATFORM=xcb
before=$(cd "$work/app" && find . -type f -exec sha256sum {} + | sort)

absent() { ! "$xwin" exists "$1"; }
start() { "$work/app/somnarel" >"$work/log" 2>&1 & pid=$!; }
finish() { # waits for the program to end, at most 20 s; its exit code goes to $code
    for _ in $(seq 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid"
    code=$?
}

# 1. With its dictionary: the window opens without an error box; closing ends with 0 and
#    asks for the farewell page once.
rm -f "$work/opened"
start
check "the window opens" "$xwin" wait Somnarel 20
check "no error box with the dictionary in place" absent somnarel
"$xwin" close Somnarel
finish
check "exit code 0 after closing (got $code)" test "$code" = 0
check "closing opens the farewell page once" \
    test "$(cat "$work/opened" 2>/dev/null)" = "http://www.example.com/suanming/chouqian/somra.asp?somra"
after=$(cd "$work/app" && find . -type f -exec sha256sum {} + | sort)
check "the program's folder is unchanged" test "$before" = "$after"

# 2. Without its dictionary: one error box, captioned with the title, before the window;
#    then the window opens all the same.
mv "$work/app/data" "$work/data.away"
start
check "an error box without the dictionary" "$xwin" wait somnarel 20
check "the window waits for the box" absent Somnarel
"$xwin" close somnarel
check "the window opens after the box" "$xwin" wait Somnarel 20
"$xwin" close Somnarel
finish
check "exit code 0 after closing (got $code)" test "$code" = 0
check "no file appears" test ! -e "$work/app/data"
mv "$work/data.away" "$work/app/data"

# 3. A database engine that cannot start: the main window cannot be built. An
#    "Application Error" box, no window, exit code 1.
LD_PRELOAD="$failinit" start
check "an Application Error box" "$xwin" wait "Application Error" 20
check "no main window" absent Somnarel
"$xwin" close "Application Error"
finish
check "exit code 1 (got $code)" test "$code" = 1

if [ "$failures" -gt 0 ]; then
    echo "--- program output:"; cat "$work/log"
fi
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
