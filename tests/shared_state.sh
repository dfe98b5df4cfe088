#!/usr/bin/env bash
# The shared folders that tests must leave as they found them: their mode (sticky bit
# included) and owner. "record FILE" before the suite, "check FILE" after it; the check
# fails, naming the folder, when anything differs.
set -euo pipefail
state() {
    local folder
    for folder in /tmp /var/tmp "${TMPDIR:-/tmp}"; do
        [ -d "$folder" ] && stat -L -c '%n %A %a %U:%G' "$folder"
    done
}
case "${1:-}" in
record) state >"$2" ;;
check)
    if ! diff <(cat "$2") <(state); then
        echo "a test changed a shared folder (lines above: < before, > after)"
        exit 1
    fi
    ;;
*)
    echo "usage: $0 record|check FILE" >&2
    exit 2
    ;;
esac
