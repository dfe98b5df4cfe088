#!/usr/bin/env bash
# The Windows build under Wine, in an X server without a window manager (inside xvfb-run):
# the cross-built QtTest suites, then the zip's program run as a person would, through
# winprobe, with nothing but the zip's folder; then the installer, installing, starting the
# program from its shortcut and uninstalling, in Chinese and in English.
# usage: windows_test.sh ZIP PROGRAM_BUILD QT_PREFIX WINEPREFIX SCREENSHOT SETUP
set -u
zip=$(realpath "$1") built=$(realpath "$2") qt=$(realpath "$3") screenshot=$(realpath -m "$5")
setup=$(realpath "$6")
# No menu entries in the home folder for the installer's shortcuts (winemenubuilder).
export WINEPREFIX=$(realpath -m "$4") WINEARCH=win64 WINEDEBUG=-all \
    WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export PATH="/usr/lib/wine:$PATH"
work=$(mktemp -d)
# The work folder stays when a check fails, for its logs and shots.
trap 'wineserver -k 2>/dev/null; [ "$failures" -gt 0 ] && echo "kept: $work" || rm -rf "$work"' EXIT
log="$work/log"
failures=0 passes=0

check() { # check DESCRIPTION COMMAND...
    if "${@:2}"; then
        passes=$((passes + 1))
        echo "ok: $1"
    else
        echo "FAIL: $1"
        failures=$((failures + 1))
    fi
}

windows_path() { wine64 winepath -w "$1" 2>/dev/null; }
magick() { "/usr/bin/$1" "${@:2}"; } # ImageMagick's own, whatever else PATH holds

# A prefix of its own, made once. Wine draws the windows' frames itself, as there is no
# window manager to do it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the Wine prefix $WINEPREFIX"
    wine64 wineboot -i >/dev/null 2>&1
fi
wine64 reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

# A stand-in for the desktop's browser, which Wine's shell hands web addresses to: it
# records each address it is asked to open.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
echo "\$1" >>"$work/opened"
SH
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
# How many times an address was opened, once every Wine process (the shell's browser
# launcher included) has ended.
opened() {
    wineserver -w
    grep -c -x -F "$1" "$work/opened" 2>/dev/null
}

# 1. The QtTest suites, beside the zip's DLLs and plugins and QtTest's DLL.
unzip -q "$zip" -d "$work/unzipped"
app=$(echo "$work"/unzipped/*)
cp -r "$app" "$work/suites"
cp "$qt/bin/Qt6Test.dll" "$built"/tests/tst_*.exe "$work/suites/"
for suite in "$work"/suites/tst_*.exe; do
    name=$(basename "$suite" .exe)
    # QtTest's own output file: Wine loses the suites' stdout when it is not a terminal.
    (cd "$work/suites" && wine64 "./$name.exe" -o "$name.log,txt" >/dev/null 2>&1)
    code=$?
    grep -a '^Totals:' "$work/suites/$name.log" | sed "s/^/$name: /"
    [ "$code" -eq 0 ] || grep -a -E '^(FAIL|   Loc|   Actual|   Expected)' "$work/suites/$name.log"
    check "$name under Wine" test "$code" = 0
done

# 2. The program from the zip's folder, started from another folder. Its icon and version
#    information are resources of the exe.
version=$(basename "$app" | sed -n 's/^somnarel-\(.*\)-windows-x64$/\1/p')
resources=$(wrestool -l "$app/somnarel.exe")
check "the exe's icon is its MAINICON resource" grep -q -- "--type=14 --name='MAINICON'" <<<"$resources"
check "the exe carries version $version" grep -q -x -F "$version" \
    <(wrestool -x --raw --type=16 "$app/somnarel.exe" | strings -e l)
exe=$(windows_path "$app/somnarel.exe")
site=$(sed -n 's/^SOMNAREL_SITE_HOST:STRING=//p' "$built/CMakeCache.txt")
farewell="http://$site/suanming/chouqian/somra.asp?somra"
menu1="http://$site/suanming/index.asp?somra"
snapshot() { (cd "$app" && find . -type f -exec sha256sum {} + | sort); }
before=$(snapshot)
cd "$work"

probe_through=() # a command that winprobe runs through, such as env with a locale
probe() { # probe EXE SHOW STEP...: winprobe's run, shown; fails when a step fails
    echo "winprobe ${*:2}" >>"$log"
    "${probe_through[@]}" wine64 "$built/tests/winprobe.exe" "$@" >"$work/probe" 2>&1
    local code=$?
    sed -i 's/\r$//' "$work/probe" # Wine's console ends lines as Windows does
    cat "$work/probe" >>"$log"
    grep '^FAIL\|^  visible' "$work/probe"
    return "$code"
}
# Where the client area lies in each shot, from winprobe's "shot CX CY CW CH" lines: "+CX+CY".
client_offset() { sed -n 's/^shot \([0-9]*\) \([0-9]*\) .*$/+\1+\2/p' "$work/probe"; }
# The client area of the first shot as ImageMagick's geometry: "CWxCH+CX+CY".
client_area() { sed -n 's/^shot \([0-9]*\) \([0-9]*\) \([0-9]*\) \([0-9]*\)$/\3x\4+\1+\2/p' "$work/probe" | head -1; }
# The number of colours in a part (WxH+X+Y of the client area) of a shot.
colours() { magick convert "$1" -crop "$2" +repage -format %k info:; }
many_colours() { [ "$(colours "$1" "$2")" -gt "$3" ]; }
few_colours() { [ "$(colours "$1" "$2")" -le "$3" ]; }

# The tree and the pane, inside the client area below the menu bar, whatever its height.
tree_area() { local o=${1#+}; echo "160x400+$((8 + ${o%+*}))+$((60 + ${o#*+}))"; }
pane_area() { local o=${1#+}; echo "310x400+$((194 + ${o%+*}))+$((60 + ${o#*+}))"; }

# 2a. With its dictionary: the window opens without a box, its tree filled. A double click
#     opens the first category, a click on a keyword shows its interpretation, a menu
#     command hands its address to the shell; closing the window asks for the farewell
#     page and ends the program with exit code 0.
check "the window opens, a keyword is looked up, the window closes" \
    probe "$exe" - wait=Somnarel absent=somnarel sleep=1500 "shot=Somnarel:Z:$work/start.bmp" \
    dclick=Somnarel:40,40 click=Somnarel:60,140 sleep=1000 "shot=Somnarel:Z:$work/lookup.bmp" \
    click=Somnarel:20,10 sleep=1500 close=Somnarel exit=0
offset=$(client_offset | head -1) client=$(client_area)
check "the tree is filled from data\\somra.dat" many_colours "$work/start.bmp" "$(tree_area "$offset")" 10
check "the click shows an interpretation in the pane" test \
    "$(magick compare -metric AE "$work/start.bmp" "$work/lookup.bmp" -crop "$(pane_area "$offset")" \
       null: 2>&1)" -gt 1000
check "the menu command opened its page once" test "$(opened "$menu1")" = 1
check "closing opened the farewell page once" test "$(opened "$farewell")" = 1
check "the program's folder is unchanged" test "$before" = "$(snapshot)"
magick convert "$work/lookup.bmp" -crop "$client" +repage "$screenshot"

# 2b. The start-up show state.
check "SW_SHOWMAXIMIZED opens it maximized" \
    probe "$exe" 3 wait=Somnarel state=Somnarel:maximized close=Somnarel exit=0
check "SW_SHOWMINNOACTIVE opens it minimized" \
    probe "$exe" 7 wait=Somnarel state=Somnarel:minimized close=Somnarel exit=0
check "SW_SHOWNORMAL opens it normally" \
    probe "$exe" 1 wait=Somnarel state=Somnarel:normal close=Somnarel exit=0

# 2c. Without its dictionary: one box captioned with the title before the window; then the
#     window opens with an empty tree; closing it ends with code 0 and writes no file.
mv "$app/data" "$work/data.away"
check "a missing dictionary gives its box, then the window" \
    probe "$exe" - wait=somnarel absent=Somnarel close=somnarel \
    wait=Somnarel sleep=1000 "shot=Somnarel:Z:$work/empty.bmp" close=Somnarel exit=0
offset=$(client_offset | tail -1)
check "the tree is empty" few_colours "$work/empty.bmp" "$(tree_area "$offset")" 4
check "no file appears" test ! -e "$app/data"

# 2d. A renamed executable: the box's caption follows the new name; the window's does not.
cp "$app/somnarel.exe" "$app/DREAMBOOK.EXE"
check "a renamed exe changes the box's caption" \
    probe "$(windows_path "$app/DREAMBOOK.EXE")" - wait=Dreambook absent=somnarel \
    close=Dreambook wait=Somnarel close=Somnarel exit=0
rm "$app/DREAMBOOK.EXE"
mv "$work/data.away" "$app/data"

# 2e. A log-off ends the program without the farewell page.
farewells=$(opened "$farewell")
check "a log-off ends the program" probe "$exe" - wait=Somnarel sleep=500 logoff exit=0
check "a log-off skips the farewell page" test "$(opened "$farewell")" = "$farewells"

# 3. The installer. A silent install on a Chinese system puts the zip's files into Program
#    Files, a Start-menu shortcut named in Chinese, and the uninstall entry; the program
#    starts from the shortcut's target and finds its dictionary; a silent uninstall leaves
#    the Wine prefix's files and registry as they were before. Then the same on an English
#    system, where the installer speaks English. The uninstaller runs from a copy in the
#    temporary folder, which Windows removes at the next restart: the listings are taken
#    after one (wineboot -r).
check "the installer carries version $version" grep -q -x -F "$version" \
    <(wrestool -x --raw --type=16 "$setup" | strings -e l)
mkdir -p "$work/locale"
localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8"
chinese() { env LOCPATH="$work/locale" LC_ALL=zh_CN.UTF-8 "$@"; }
programs='C:\ProgramData\Microsoft\Windows\Start Menu\Programs'
installed="$WINEPREFIX/drive_c/Program Files/Somnarel"
uninstaller='C:\Program Files\Somnarel\uninstall.exe'
# The Wine machine's files, with their sizes, and its registry, after a restart; left out
# is what Wine itself rewrites at every start (the hives' times, the drivers' date).
prefix_listing() {
    wine64 wineboot -r >/dev/null 2>&1
    wineserver -w
    (cd "$WINEPREFIX" && find drive_c \( -type f -printf '%p %s\n' \) -o -printf '%p\n' | sort)
    local hive
    for hive in system user userdef; do
        sed -e '/^#time=/d' -e 's/^\(\[[^]]*\]\) [0-9]*$/\1/' -e '/^"DriverDateData"=/d' \
            "$WINEPREFIX/$hive.reg" | sed "s/^/$hive: /"
    done
}
# The uninstall entry's values, one a line, as `reg export` writes them.
uninstall_entry() {
    rm -f "$work/entry.reg"
    wine64 reg export 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Somnarel' \
        "$(windows_path "$work/entry.reg")" /y >/dev/null 2>&1
    [ -f "$work/entry.reg" ] && iconv -f UTF-16 -t UTF-8 "$work/entry.reg" | tr -d '\r'
}
files() { (cd "$1" && find . -type f ! -path ./uninstall.exe -exec sha256sum {} + | sort); }
# leaves_nothing LABEL: the prefix is as the listing before the install; the difference
# goes to the log.
leaves_nothing() {
    prefix_listing >"$work/prefix-after"
    diff "$work/prefix-before" "$work/prefix-after" | head -n 40 | sed "s/^/$1: /" >>"$log"
    cmp -s "$work/prefix-before" "$work/prefix-after"
}
setup_path=$(windows_path "$setup")

prefix_listing >"$work/prefix-before"
check "Chinese: the silent install" chinese wine64 "$setup_path" /S
wineserver -w
check "Chinese: the zip's files are in Program Files" test "$(files "$app")" = "$(files "$installed")"
entry=$(uninstall_entry)
echo "$entry" >>"$log"
for value in '"DisplayName"="Somnarel 解梦词典"' "\"DisplayVersion\"=\"$version\"" \
    '"Publisher"="Somnarel developers"' '"DisplayIcon"="C:\\Program Files\\Somnarel\\somnarel.exe,0"' \
    '"UninstallString"="\"C:\\Program Files\\Somnarel\\uninstall.exe\""'; do
    check "Chinese: the uninstall entry has $value" grep -q -x -F "$value" <<<"$entry"
done
probe_through=(chinese)
check "Chinese: the program starts from the Start-menu shortcut, without a box" \
    probe "$programs\\Somnarel 解梦词典.lnk" - wait=Somnarel absent=somnarel sleep=1500 \
    "shot=Somnarel:Z:$work/installed.bmp" close=Somnarel exit=0
probe_through=()
check "Chinese: the shortcut's target is the installed program, with its icon" grep -q -x -F \
    'shortcut C:\Program Files\Somnarel\somnarel.exe||C:\Program Files\Somnarel|C:\Program Files\Somnarel\somnarel.exe,0' \
    "$work/probe"
check "Chinese: its tree is filled from its dictionary" \
    many_colours "$work/installed.bmp" "$(tree_area "$(client_offset | head -1)")" 10
check "Chinese: the silent uninstall" chinese wine64 "$uninstaller" /S
wineserver -w
check "Chinese: the uninstall entry is gone" test -z "$(uninstall_entry)"
check "Chinese: the uninstall leaves the prefix as it was" leaves_nothing Chinese

check "English: the silent install" wine64 "$setup_path" /S
wineserver -w
check "English: the shortcut is named Somnarel" test -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Somnarel.lnk"
check "English: the uninstall entry is named Somnarel" \
    grep -q -x -F '"DisplayName"="Somnarel"' <<<"$(uninstall_entry)"
check "English: the silent uninstall" wine64 "$uninstaller" /S
wineserver -w
check "English: the uninstall leaves the prefix as it was" leaves_nothing English

echo "--- screenshot: $screenshot"
if [ "$failures" -gt 0 ]; then
    echo "--- winprobe's runs:"
    cat "$log"
fi
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
