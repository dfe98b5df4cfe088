#!/usr/bin/env python3
"""Writes resources/pinyin.txt, the readings by which the find field matches Chinese
keywords typed as pinyin, from the Unicode Han Database (Unihan) that Debian's
unicode-data package installs.

    apt-get install unicode-data
    tools/mkpinyin.py [UNIHAN_READINGS] [OUTPUT]
    tools/mkpinyin.py --check [TABLE]

Each character gets its modern standard readings (kMandarin, kTGHZ2013, kXHC1983 and
kHanyuPinlu together); a character that has none of these gets those of the Hanyu Da
Zidian (kHanyuPinyin). Readings are written without tones, with "v" for "ü". The table
covers the CJK Unified Ideographs and Extension A, and the script checks that every
character of the shipped dictionary and every Han character of GB 2312 has a reading.
The table is written in ascending order of code points, one character a line, and checked
once written; --check checks a table as it stands (the test suite checks the shipped one).
"""
import bz2
import glob
import os
import re
import sys
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "resources", "pinyin.txt")
MODERN = ("kMandarin", "kTGHZ2013", "kXHC1983", "kHanyuPinlu")
RANGES = ((0x3400, 0x4DBF), (0x4E00, 0x9FFF))


def toneless(reading):
    decomposed = unicodedata.normalize("NFD", reading.lower()).replace("u\u0308", "v")
    plain = "".join(c for c in decomposed if not unicodedata.combining(c))
    if not re.fullmatch(r"[a-z]+", plain):
        raise SystemExit(f"mkpinyin: unexpected reading {reading!r}")
    return plain


def readings_of(field, value):
    if field == "kHanyuPinlu":  # "xíng(2943) háng(218)"
        return [re.sub(r"\(\d+\)$", "", item) for item in value.split()]
    if field in ("kTGHZ2013", "kXHC1983", "kHanyuPinyin"):  # "page.position:a,b c:d"
        return [r for item in value.split() for r in item.split(":", 1)[1].split(",")]
    return value.split()  # kMandarin


def gb2312():
    """The 6,763 Han characters of GB 2312, the common characters of Simplified Chinese."""
    found = set()
    for row in range(0xB0, 0xF8):
        for cell in range(0xA1, 0xFF):
            try:
                found.add(ord(bytes((row, cell)).decode("gb2312")))
            except UnicodeDecodeError:
                pass
    return found


def dictionary_characters():
    found = set()
    for path in glob.glob(os.path.join(ROOT, "data", "dictionary", "*.txt")):
        with open(path, encoding="utf-8") as source:
            found |= {ord(c) for c in source.read() if unicodedata.name(c, "").startswith("CJK UNIFIED")}
    return found


def check(path):
    """The table's faults: lines out of order or not of the form "CODE reading...", readings
    that are not toneless pinyin, and characters of the dictionary or of GB 2312 without one."""
    faults, have, last = [], set(), -1
    with open(path, "rb") as table:
        for number, raw in enumerate(table, 1):
            line = raw.decode("utf-8").rstrip("\n")
            if line.startswith("#"):
                continue
            fields = line.split(" ")
            if len(fields) < 2 or not re.fullmatch(r"[0-9A-F]{4,6}", fields[0]) or \
                    not all(re.fullmatch(r"[a-z]+", f) for f in fields[1:]) or \
                    len(set(fields[1:])) != len(fields) - 1:
                faults.append(f"{path}:{number}: not a line of the table: {line!r}")
                continue
            code = int(fields[0], 16)
            if code <= last:
                faults.append(f"{path}:{number}: {fields[0]} is out of order")
            last = max(last, code)
            have.add(code)
    missing = sorted((dictionary_characters() | gb2312()) - have)
    if missing:
        faults.append(f"{path}: no reading for " + " ".join(chr(c) for c in missing))
    return faults


def main():
    if sys.argv[1:2] == ["--check"]:
        faults = check(sys.argv[2] if len(sys.argv) > 2 else TABLE)
        for fault in faults:
            print("mkpinyin:", fault)
        sys.exit(1 if faults else 0)
    source = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/Unihan_Readings.txt.bz2"
    output = sys.argv[2] if len(sys.argv) > 2 else TABLE
    opener = bz2.open if source.endswith(".bz2") else open
    modern, fallback = {}, {}
    with opener(source, "rt", encoding="utf-8") as unihan:
        for line in unihan:
            if not line.startswith("U+"):
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            table = modern if field in MODERN else fallback if field == "kHanyuPinyin" else None
            if table is None:
                continue
            found = table.setdefault(int(code[2:], 16), [])
            for reading in readings_of(field, value):
                syllable = toneless(reading)
                if syllable not in found:
                    found.append(syllable)

    wanted = {c for low, high in RANGES for c in range(low, high + 1)}
    dictionary = dictionary_characters()
    wanted |= dictionary

    rows = []
    for code in sorted(wanted):
        readings = modern.get(code) or fallback.get(code)
        if readings:
            rows.append(f"{code:04X} {' '.join(readings)}")
    have = {int(row.split()[0], 16) for row in rows}
    missing = sorted((dictionary | gb2312()) - have)
    if missing:
        raise SystemExit("mkpinyin: no reading for " + " ".join(chr(c) for c in missing))
    unified = sum(1 for c in range(0x4E00, 0xA000) if c in have)

    with open(output, "w", encoding="utf-8", newline="\n") as out:
        out.write("# Toneless pinyin readings of Han characters, \"v\" for \"ü\": code point, readings.\n")
        out.write("# Made by tools/mkpinyin.py from the Unicode Han Database (Debian: unicode-data).\n")
        out.write("\n".join(rows) + "\n")
    faults = check(output)
    if faults:
        raise SystemExit("\n".join(faults))
    print(f"mkpinyin: {len(rows)} characters ({unified} of the 20,992 unified ideographs"
          f" U+4E00..U+9FFF, all 6,763 of GB 2312, all {len(dictionary)} of the dictionary)")


main()
