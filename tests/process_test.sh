#!/usr/bin/env bash
# Runs the built program as a person would, in a real X server without a window manager:
# with its dictionary, from the keyboard, without its dictionary, with a database engine
# that cannot start, and from the command line.
# usage: process_test.sh SOMNAREL DICTIONARY XWIN FAILINIT_LIBRARY DESKTOP_ENTRY
#        DICTIONARY_SOURCES VERSION   (inside xvfb-run)
set -u
somnarel=$1 dictionary=$2 xwin=$3 failinit=$4 entry=$5 sources=$6 version=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/log"
source "$(dirname "$0")/xtest.sh"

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
export PATH="$work/bin:$PATH" XDG_CURRENT_DESKTOP=X-Generic QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
snapshot() { (cd "$work/app" && find . -type f -exec sha256sum {} + | sort); }
before=$(snapshot)

# 1. With its dictionary: the window opens without an error box; closing ends with 0 and
#    asks for the farewell page once. The program's folder stays as it was.
opens_dictionary "$work/app/somnarel"
farewell() { [[ "$(cat "$work/opened" 2>/dev/null)" =~ ^http://[^/]+/suanming/chouqian/somra\.asp\?somra$ ]]; }
check "closing opens the farewell page once" farewell
check "the program's folder is unchanged" test "$before" = "$(snapshot)"

# 2. From the keyboard, with real key presses: Tab, Tab and a letter leave the pane as it
#    was; F10 and Enter open the first command's page; Ctrl+F finds a keyword by its
#    pinyin. The window carries the class that the desktop entry names.
: >"$work/opened"
start "$work/app/somnarel"
check "the window opens for the keyboard" "$xwin" wait Somnarel 20
window=$(xdotool search --name '^Somnarel$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 0.5
pane() { # the pane's part of the window, as drawn now
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "320x440+$((X + 188))+$((Y + 30))" rgb:- | sha256sum
}
before=$(pane)
xdotool key Tab Tab x
sleep 0.5
check "Tab, Tab and a letter leave the pane's text as it was" test "$before" = "$(pane)"
xdotool key Escape F10 Return
sleep 1
check "F10 then Enter opens the first command's page" \
    grep -qx 'http://[^/]*/suanming/index\.asp?somra' "$work/opened"
# Ctrl+F, "guancai", Enter: the pane shows the interpretation of 棺材 as the dictionary's
# source has it (read back through the clipboard: Tab to the pane, Ctrl+A, Ctrl+C).
xdotool key ctrl+f
xdotool type --delay 30 guancai
xdotool key Return
sleep 0.5
xdotool key Tab ctrl+a ctrl+c
sleep 0.5
expected=$(awk '/^- / { on = ($0 == "- 棺材"); next } on && NF { print } on && !NF { exit }' \
    "$sources"/*.txt | sed 's/&nbsp;/ /g')
check "Ctrl+F, guancai, Enter shows the interpretation of 棺材" \
    test -n "$expected" -a "$(xclip -o -selection clipboard)" = "$expected"
desktop_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
check "the window's class is the desktop entry's StartupWMClass ($desktop_class)" \
    test -n "$(xdotool search --class "^$desktop_class\$")"
"$xwin" close Somnarel
finish
check "exit code 0 after closing (got $code)" test "$code" = 0

# 3. Without its dictionary: one error box, captioned with the title, before the window;
#    then the window opens all the same.
mv "$work/app/data" "$work/data.away"
start "$work/app/somnarel"
check "an error box without the dictionary" "$xwin" wait somnarel 20
check "the window waits for the box" absent Somnarel
"$xwin" close somnarel
check "the window opens after the box" "$xwin" wait Somnarel 20
"$xwin" close Somnarel
finish
check "exit code 0 after closing (got $code)" test "$code" = 0
check "no file appears" test ! -e "$work/app/data"
mv "$work/data.away" "$work/app/data"

# 4. A database engine that cannot start: the main window cannot be built. An
#    "Application Error" box, no window, exit code 1.
LD_PRELOAD="$failinit" start "$work/app/somnarel"
check "an Application Error box" "$xwin" wait "Application Error" 20
check "no main window" absent Somnarel
"$xwin" close "Application Error"
finish
check "exit code 1 (got $code)" test "$code" = 1

# 5. The command line: --version and --help answer on standard output as Qt programs do and
#    end with 0 before any window opens; every other argument is ignored, and the window
#    opens as it would without them.
answers() { # answers PATTERN ARGUMENT...: the program ends by itself with 0, and its output matches
    local out
    out=$(timeout 20 "$work/app/somnarel" "${@:2}" 2>>"$log") && grep -qE "$1" <<<"$out"
}
check "--version gives the version" answers "^somnarel ${version//./\\.}\$" --version
check "-v gives the version" answers "^somnarel ${version//./\\.}\$" -v
check "--help lists the options" answers "^  -v, --version +" --help
check "-h among other arguments gives the help" answers "^Usage: .*somnarel \[options\]\$" notes.txt -h
for arguments in "--verbose" "-verbose" "-x notes.txt" "--size=3 -- --version"; do
    # shellcheck disable=SC2086
    start "$work/app/somnarel" $arguments
    check "$arguments: the window opens" "$xwin" wait Somnarel 20
    check "$arguments: no error box" absent somnarel
    "$xwin" close Somnarel
    finish
    check "$arguments: exit code 0 after closing (got $code)" test "$code" = 0
done

summary
