#!/usr/bin/env python3
"""Writes the updater's fuzz seeds into <folder>/<target>/: Intel HEX from
python3-intelhex, meta.cfg texts, and bundles from python's zipfile."""
import hashlib
import io
import os
import sys
import zipfile

from intelhex import IntelHex

root = sys.argv[1]


def put(target, name, data):
    os.makedirs(f"{root}/{target}", exist_ok=True)
    with open(f"{root}/{target}/{name}", "wb") as f:
        f.write(data)


def hextext(chunks, segment=False):
    ih = IntelHex()
    for address, data in chunks:
        ih.puts(address, data)
    s = io.StringIO()
    ih.write_hex_file(s, byte_count=16)
    return s.getvalue().encode()


images = {
    "small": hextext([(0, bytes(range(40)))]),
    "holes": hextext([(0, b"\x30\x01\x80\x01\x04\x25\x00\x93"), (20, b"abc"), (0x1000, b"xyz")]),
    "linear": hextext([(0xF0, bytes(32)), (0x10000, b"\x01\x02\x03")]),
}
for i, (name, text) in enumerate(images.items()):
    put("intel_hex", name, bytes([i]) + text)
put("intel_hex", "segment", b"\x02:10000000000102030405060708090A0B0C0D0E0F78\n:020000021000EC\n:0100000042BD\n:00000001FF\n")

meta = (
    "[meta]\nversion = 1.0\ncreated = 2026-12-01\n\n"
    "[uuid-a]\nfile = a.mcs\nname = A\nchecksum_type = MD5\nchecksum = {md5}\nrevision = 3\ndescription = x\n"
    "[uuid-b]\nfilename = b.mcs\npcb = P\n"
)
md5 = hashlib.md5(images["holes"]).hexdigest()
put("bundle_metadata", "v10", meta.format(md5=md5).encode())
put("bundle_metadata", "v09", meta.format(md5=md5).replace("1.0", "0.9").replace("name = A", "pcb = Q").encode())
put("bundle_metadata", "crlf", meta.format(md5=md5).replace("\n", "\r\n").encode())

for name, text in (("v10", meta.format(md5=md5)), ("mismatch", meta.format(md5="0" * 32))):
    for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
        b = io.BytesIO()
        with zipfile.ZipFile(b, "w", method) as z:
            z.writestr("meta.cfg", text)
            z.writestr("a.mcs", images["holes"])
            z.writestr("b.mcs", images["small"])
        put("bundle_archive", f"{name}-{method}", b.getvalue())

# EEPROM image and patch files; the scrambler's constants are read from the
# header the programs use. The files the dump itself wrote are kept in
# regressions/eeprom_files.
import re
import struct

constants = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../libzyn/source/ZYNConstants.h")).read()
seed = int(re.search(r"kEepromScramblerSeed = (0x[0-9A-Fa-f]+)", constants).group(1), 16)
taps = int(re.search(r"kEepromScramblerTaps = (0x[0-9A-Fa-f]+)", constants).group(1), 16)


def scramble(data):
    state, out = seed, bytearray()
    for b in data:
        out.append(b ^ ((state >> 1) & 0xFF))
        state = (state >> 1) | ((bin(state & taps).count("1") & 1) << 15)
    return bytes(out)


def block(tag, revision, data):
    return struct.pack("<IBB", 18 + len(data), 0xA5, 0) + tag.encode() + b"%04d" % revision + data


def eeprom_file(version, serial, plain):
    total = sum(b - 256 if b > 127 else b for b in plain) & 0xFFFFFFFF
    x = 0
    for b in plain:
        x ^= b
    header = struct.pack("<I16sIIIB4s", version, serial.encode()[:15], len(plain), 37, total, x, bytes(4))
    return header + scramble(plain)


basic = block("BASIC   ", 3, b"ZYN21".ljust(48, b"\0") + b"SPD-07001".ljust(16, b"\0") + bytes(248))
directory = b"0001" + bytes(12) + basic + block("CALDATE ", 4, bytes(106)) + block("LAST    ", 0, b"")
put("eeprom_files", "image", b"\x00" + eeprom_file(1, "SPD-07001", directory))
put("eeprom_files", "patch", b"\x01" + eeprom_file(2, "SPD-07001", block("ZYNPRCAL", 1, bytes(32)) + basic))
