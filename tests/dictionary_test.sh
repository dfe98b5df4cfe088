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
paste -d '\n' "$work/list" "$work/simplified" | while IFS= read -r original && IFS= read -r converted; do
    if [ "$original" != "$converted" ]; then
        IFS=$'\t' read -r category title _ <<<"$original"
        echo "$category / $title: not Simplified Chinese: $converted"
        echo fault >>"$work/faults"
    fi
done
if [ -s "$work/faults" ]; then
    echo "$(wc -l <"$work/faults") entries are not in Simplified Chinese"
    status=1
fi
entries=$(wc -l <"$work/list")
categories=$(cut -f1 "$work/list" | sort -u | wc -l)
echo "dictionary: $entries entries in $categories categories"
exit $status
