#!/usr/bin/env python3
"""Writes app/CaseFoldTable.inc: the upper-case letter of every lower-case
(or title-case) letter of the Basic Multilingual Plane, the one-to-one
mapping that Windows uses to compare file names, as runs of letters.

Left out are the mappings Unicode added after Windows fixed its table, and
two that would make a non-ASCII letter equal an ASCII one: Windows keeps
"ı" apart from "I" and "ſ" apart from "S" in file names.

    scripts/lib/casefold-table.py > app/CaseFoldTable.inc
"""
import unicodedata

LEFT_OUT = (
    [0x0131, 0x017F]
    + list(range(0x10D0, 0x1100))   # Georgian Mkhedruli: Mtavruli came in Unicode 11
    + list(range(0x13F8, 0x13FE))   # Cherokee small letters: Unicode 8
    + list(range(0xAB70, 0xABC0))
)

upper = {}
for code in range(0x10000):
    if 0xD800 <= code <= 0xDFFF or code in LEFT_OUT:
        continue
    letter = chr(code)
    if unicodedata.category(letter) not in ("Ll", "Lt"):
        continue
    mapped = letter.upper()
    if len(mapped) == 1 and mapped != letter and ord(mapped) <= 0xFFFF:
        upper[code] = ord(mapped)

# Runs of letters with the same distance to their upper case, either one
# after the other or every second one (where upper and lower alternate).
runs = []
left = dict(upper)
while left:
    first = min(left)
    delta = left[first] - first
    best = (first, first, 1)
    for step in (1, 2):
        last = first
        while left.get(last + step, None) == last + step + delta:
            last += step
        if (last - first) // step > (best[1] - best[0]) // best[2]:
            best = (first, last, step)
    runs.append((best[0], best[1], best[2], delta))
    for code in range(best[0], best[1] + 1, best[2]):
        del left[code]

print("// Made by scripts/lib/casefold-table.py from Unicode %s; do not edit." % unicodedata.unidata_version)
print("// first, last, step, distance to the upper-case letter")
for first, last, step, delta in sorted(runs):
    print("{0x%04X, 0x%04X, %d, %d}," % (first, last, step, delta))
