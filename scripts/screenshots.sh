#!/usr/bin/env bash
# Takes the README's screenshots of the built program (build/somnarel) under Xvfb, driving
# it with real key presses, and copies the Windows one that `scripts/windows.sh test` took. Needs xvfb, xdotool and ImageMagick (scripts/setup.sh test).
#   scripts/screenshots.sh [OUTPUT_FOLDER]   (default: docs/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/docs}
program=$root/build/somnarel

if [ -z "${SCREENSHOTS_UNDER_XVFB:-}" ]; then
    SCREENSHOTS_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1800x1500x24" "$0" "$out"
fi

# The zoom the screenshots set is remembered in a settings folder of this run's own.
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
export XDG_CONFIG_HOME=$settings

# Starts the program, waits for its window and leaves its id in $window.
start() {
    "$program" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 50); do
        window=$(xdotool search --name '^Somnarel$' 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.2
    done
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    sleep 0.5
}
keys() { xdotool key --window "$window" --delay 80 "$@"; sleep 0.4; }
type_text() { xdotool type --window "$window" --delay 80 "$1"; sleep 0.4; }
shot() { import -window "$window" "$out/$1"; }
stop() { kill "$pid"; wait "$pid" 2>/dev/null || true; }

start
keys ctrl+f
type_text guancai
shot screenshot-find.png
keys Return
shot screenshot-keywords.png
keys Left Left
shot screenshot.png
stop

# A phrase found inside an interpretation, marked there, at 150% (three steps larger).
start
keys ctrl+plus ctrl+plus ctrl+plus ctrl+f
# One character at a time: xdotool types a character outside the keymap by remapping a
# spare key, which a second character at once can take over before the first is read.
for character in 蛇 爬; do type_text "$character"; done
keys Return
shot screenshot-text-find.png
stop

export QT_SCALE_FACTOR=2
start
keys ctrl+f
type_text guancai
shot screenshot-scale2.png
stop
# The Windows build's, taken under Wine by the last `scripts/windows.sh test`.
windows=$root/build-windows/screenshot-windows.png
if [ -f "$windows" ]; then
    cp "$windows" "$out/screenshot-windows.png"
else
    echo "no $windows: run scripts/windows.sh test for the Windows screenshot"
fi
echo "screenshots written to $out"
