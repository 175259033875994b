#!/usr/bin/env python3
"""Reads every include of the device library's sources against the layering
table: each file belongs to one room, and a room includes only the
rooms its row names. Prints file:line for each include that breaks the rule
and for each file no row claims; exits 1 when there is any."""
import fnmatch
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_table(path):
    rooms, allowed = [], {}
    for number, raw in enumerate(open(path, encoding='utf-8'), 1):
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        head, sep, targets = line.partition('->')
        name, colon, paths = head.partition(':')
        if not sep or not colon or not paths.split():
            sys.exit(f'{path}:{number}: expected "room: paths -> rooms"')
        name = name.strip()
        rooms.append((name, paths.split()))
        allowed[name] = set(targets.split()) | {name}
    for name, targets in allowed.items():
        for t in targets - {r for r, _ in rooms}:
            sys.exit(f'{path}: room {name} names an unknown room {t}')
    return rooms, allowed


def room_of(rel, rooms):
    # The longest folder or an exact file pattern decides.
    best, best_len = None, -1
    for name, paths in rooms:
        for p in paths:
            if p.endswith('/'):
                if rel.startswith(p) and len(p) > best_len:
                    best, best_len = name, len(p)
            elif os.path.dirname(rel) == os.path.dirname(p) and fnmatch.fnmatchcase(rel, p):
                return name
    return best


def main():
    if len(sys.argv) != 3:
        sys.exit('usage: check_layering.py SOURCE_DIR TABLE')
    source, table = os.path.abspath(sys.argv[1]), sys.argv[2]
    rooms, allowed = read_table(table)
    faults = []
    for folder, _, names in sorted(os.walk(source)):
        for file_name in sorted(names):
            path = os.path.join(folder, file_name)
            rel = os.path.relpath(path, source)
            room = room_of(rel, rooms)
            if room is None:
                faults.append(f'{rel}:1: in no room of the layering table')
                continue
            for number, line in enumerate(open(path, encoding='utf-8', errors='replace'), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                # As the compiler looks: beside the file, then from the source root.
                target = None
                for base in (folder, source):
                    candidate = os.path.normpath(os.path.join(base, m.group(1)))
                    if os.path.isfile(candidate):
                        target = candidate
                        break
                if target is None or not target.startswith(source + os.sep):
                    continue
                included = os.path.relpath(target, source)
                to = room_of(included, rooms)
                if to is None or to in allowed[room]:
                    continue
                faults.append(f'{rel}:{number}: {room} may not include {to} ({included})')
    for f in faults:
        print(os.path.join(source, f))
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
