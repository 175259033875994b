#!/usr/bin/env python3
"""Reads a configuration file the library wrote with Python's own JSON reader
and compares it with the values listed beside it (path kind value)."""
import json
import re
import sys


def lookup(tree, path):
    node = tree
    for part in path.split("."):
        match = re.fullmatch(r"(\w+)((?:\[\d+\])*)", part)
        node = node[match.group(1)]
        for index in re.findall(r"\[(\d+)\]", match.group(2)):
            node = node[int(index)]
    return node


def main(folder):
    with open(folder + "/configuration.json", encoding="utf-8") as f:
        tree = json.load(f)
    failures = 0
    checked = 0
    with open(folder + "/expected.txt", encoding="utf-8") as f:
        for line in f:
            path, kind, value = line.rstrip("\n").split(" ", 2)
            found = lookup(tree, path)
            if kind == "i":
                ok = int(found) == int(value)  # 64-bit integers are decimal strings
            elif kind == "d":
                ok = float(found) == float(value)
            else:
                ok = found == value
            checked += 1
            if not ok:
                failures += 1
                print(f"{path}: file has {found!r}, expected {value!r}")
    if checked == 0:
        print("nothing compared")
        return 1
    print(f"{checked} values compared, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
