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


def metadata(valid, size, region, revision=1, text=b"image"):
    return bytes([1 if valid else 255]) + struct.pack("<I", size)[:3] + bytes([((region & 0xF) << 4) | ((size >> 24) & 0xF)]) \
        + struct.pack("<I", revision) + text.ljust(16, b"\0")


def nonvolatile(regions, size_mib, last_mib):
    nv = bytearray(64)
    nv[24], nv[25], nv[26] = regions, size_mib, last_mib
    return bytes(nv)


# Two images in 8 regions of 2 MiB; a full table of 16 regions; an image
# that runs past the table.
put("conman_layout", "two", b"\x04" + metadata(1, 3 << 20, 0) + metadata(1, 1000, 4) + metadata(0, 0, 0)
    + metadata(0, 0, 0) + nonvolatile(8, 2, 2) + struct.pack("<I", 5000))
put("conman_layout", "full", b"\x04" + b"".join(metadata(1, 2 << 20, 2 * i) for i in range(4))
    + nonvolatile(16, 1, 1) + struct.pack("<I", 1024))
put("conman_layout", "past", b"\x01" + metadata(1, 30 << 20, 7) + bytes(75) + nonvolatile(8, 2, 1)
    + struct.pack("<I", 1))


# The patch merge: a flag byte (1: the patch part is a plain payload the
# target makes into a file for its board), the patch part's length, the
# patch part, then (address, byte) changes to the board image, whose
# directory is BASIC (332 bytes), CALDATE (124), ZYNPRCAL (50) and LAST.
def merge_seed(name, plain, part, changes=()):
    body = bytes([1 if plain else 0]) + struct.pack("<H", len(part)) + part
    body += b"".join(struct.pack("<HB", address, value) for address, value in changes)
    put("eeprom_merge", name, body)


board_basic = block("BASIC   ", 3, b"ZYN21-B".ljust(48, b"\0") + b"SPD-07001".ljust(16, b"\0") + bytes(250))
caldate = block("CALDATE ", 4, b"2025-06-07".ljust(106, b"\0"))
prcal = block("ZYNPRCAL", 1, bytes(32))
new_block = block("ADJBIAS2", 1, bytes(20))
merge_seed("file", False, eeprom_file(2, "SPD-07001", new_block + caldate))
merge_seed("file-basic", False, eeprom_file(2, "SPD-07001", prcal + board_basic))
merge_seed("plain", True, caldate + new_block + prcal)
merge_seed("plain-basic", True, board_basic)
merge_seed("plain-last", True, prcal + block("LAST    ", 0, b""))
merge_seed("plain-unmarked", True, new_block[:4] + b"\x00" + new_block[5:])
merge_seed("plain-window", True, block("INPRANG2", 2, bytes(15900)))
# The board's CALDATE unmarked, mended by the patch or kept by it; the
# board's LAST longer.
merge_seed("board-caldate", True, caldate, [(16 + 332 + 4, 0)])
merge_seed("board-caldate-kept", True, new_block, [(16 + 332 + 4, 0)])
merge_seed("board-last", True, prcal, [(16 + 332 + 124 + 50, 40)])

# Bitstreams as the readers' tests make them (the file is the stream as it
# stands): a chunk-size byte, then the file.
def pattern(n, seed):
    return bytes((seed + i * 7) & 0xFF for i in range(n))


put("bit_file", "pattern", b"\x00" + pattern(2500, 9))
put("bit_file", "short", b"\x05" + pattern(7, 1))
put("bit_file", "one-byte-chunks", b"\x04" + pattern(300, 3))
put("bit_file", "empty", b"\x01")

# Board lock files: a node-length byte, the node, then the file as an
# updater writes it, and as others may leave it.
node = b"/dev/zyn_pcie0"
put("board_lock_text", "written", bytes([len(node)]) + node + b"4242\n" + node + b"\nSPD-07001\n")
put("board_lock_text", "other-node", bytes([len(node)]) + node + b"4242\n/dev/zyn_pcie01\nSPD-07001\n")
put("board_lock_text", "escapes", bytes([len(node)]) + node + b"1\n" + node + b"\n\x1b[2J\xffSPD\n")
put("board_lock_text", "pid-only", bytes([len(node)]) + node + b"4242\n")
