#!/usr/bin/python3
"""Writes the seeds of the EEPROM dump file target into dump_seeds/: a dump
of a small directory window for the board SPD-05001 and damaged copies."""
import os
import struct
import sys

SEED, TAPS = 0x9C3B, 0x002D


def scramble(data):
    state, out = SEED, bytearray()
    for b in data:
        out.append(b ^ ((state >> 1) & 0xFF))
        state = (state >> 1) | ((bin(state & TAPS).count("1") & 1) << 15)
    return bytes(out)


def block(tag, revision, size, fill=b""):
    data = bytearray(size)
    data[0:4] = struct.pack("<I", size)
    data[4] = 0xA5
    data[6:14] = tag
    data[14:18] = b"%04d" % revision
    data[18:18 + len(fill)] = fill
    return bytes(data)


def window(serial):
    basic = bytearray(block(b"BASIC   ", 3, 332, b"ZYN509".ljust(16, b"\0")))
    basic[66:82] = serial.ljust(16, b"\0")
    return b"0001" + bytes(12) + bytes(basic) + block(b"LAST    ", 0, 18)


def dump(plain, serial=b"SPD-05001", selector=1, first=0, mark=12, length=None, sums=None):
    total, x = sum(plain) & 0xFFFFFFFF, 0
    for b in plain:
        x ^= b
    total, x = sums or (total, x)
    header = struct.pack("<IIIBBBBI", total, first, first + len(plain) - 1, x, selector, 11, mark,
                         len(plain) if length is None else length)
    return header + serial.ljust(32, b"\0") + scramble(plain)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    good = window(b"SPD-05001")
    seeds = {
        "valid": dump(good),
        "mark": dump(good, mark=13),
        "length": dump(good, length=len(good) + 1),
        "sums": dump(good, sums=(1, 2)),
        "other_basic": dump(window(b"SPD-09999")),
        "no_basic": dump(b"0001" + bytes(12) + block(b"LAST    ", 0, 18)),
        "cut": dump(good)[:-40],
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "dump_seeds"))
