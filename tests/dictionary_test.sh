#!/usr/bin/env bash
# The shipped dictionary: every check of the dictionary build on the full set with the
# shipped limits, and Simplified Chinese only: converting the text to Simplified with
# OpenCC must change nothing. A failing entry is reported with its category and title.
#   dictionary_test.sh MKDICT LIMITS... -- SOURCE...
set -uo pipefail
mkdict=$1
shift
limits=()
while [ "$1" != -- ]; do
    limits+=("$1")
    shift
done
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$mkdict" "${limits[@]}" --list "$@" >"$work/list" || exit 1
opencc -c t2s.json -i "$work/list" -o "$work/simplified" || exit 1
status=0
# Line by line: the category and title of each entry that the conversion changed.
awk -F '\t' 'NR == FNR { converted[FNR] = $0; next }
              $0 != converted[FNR] { print $1 " / " $2 ": not Simplified Chinese: " converted[FNR] }' \
    "$work/simplified" "$work/list" >"$work/faults"
if [ -s "$work/faults" ]; then
    cat "$work/faults"
    echo "$(wc -l <"$work/faults") entries are not in Simplified Chinese"
    status=1
fi
entries=$(wc -l <"$work/list")
categories=$(cut -f1 "$work/list" | sort -u | wc -l)
echo "dictionary: $entries entries in $categories categories"
exit $status
