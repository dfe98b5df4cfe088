# Shell helpers for the tests that run the program as a process in a real X server
# (inside xvfb-run, without a window manager). Source it; set $xwin first.

failures=0 passes=0

check() { # check DESCRIPTION COMMAND...
    if "${@:2}"; then
        passes=$((passes + 1))
    else
        echo "FAIL: $1"
        failures=$((failures + 1))
    fi
}

absent() { ! "$xwin" exists "$1"; }

# start PROGRAM [ARGUMENT...]: runs it in the background; its output goes to $log.
start() {
    "$@" >>"$log" 2>&1 &
    pid=$!
}

# finish: waits for the started program to end, at most 20 s; its exit code goes to $code.
finish() {
    for _ in $(seq 200); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid"
    code=$?
}

# opens_dictionary PROGRAM: the window opens with no error box, and closing it ends the
# program with exit code 0.
opens_dictionary() {
    start "$1"
    check "$1: the window opens" "$xwin" wait Somnarel 20
    check "$1: no error box, so the dictionary was found" absent somnarel
    "$xwin" close Somnarel
    finish
    check "$1: exit code 0 after closing (got $code)" test "$code" = 0
}

summary() {
    if [ "$failures" -gt 0 ]; then
        echo "--- program output:"
        cat "$log"
    fi
    echo "$passes passed, $failures failed"
    [ "$failures" -eq 0 ]
}
