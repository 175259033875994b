#!/usr/bin/env python3
"""Writes the readers' test files into a folder: Intel HEX files written by
python3-intelhex with the stream intelhex makes of them (<name>.bin:
tobinarray(start=0, pad=0xFF)), and bundles written by python's zipfile."""
import hashlib
import io
import struct
import sys
import zipfile

from intelhex import IntelHex

out = sys.argv[1]


def pattern(n, seed):
    return bytes((seed + i * 7) & 0xFF for i in range(n))


def hexfile(name, chunks):
    ih = IntelHex()
    for address, data in chunks:
        ih.puts(address, data)
    ih.write_hex_file(f"{out}/{name}.mcs", byte_count=16)
    reference(name)


def reference(name):
    ih = IntelHex(f"{out}/{name}.mcs")
    with open(f"{out}/{name}.bin", "wb") as f:
        ih.padding = 0xFF  # as tobinarray(start=0, pad=0xFF)
        f.write(ih.tobinarray(start=0).tobytes())


# A one-byte hole and a longer one.
hexfile("holes", [(0, pattern(40, 1)), (41, pattern(30, 2)), (200, pattern(3, 3))])
# The first data byte at 0x1000.
hexfile("start1000", [(0x1000, pattern(100, 4))])
# Data ending at 0x100, then data at 0x10000 behind an extended linear record.
hexfile("linear", [(0, pattern(0x100, 5)), (0x10000, pattern(50, 6))])
# The identification sequence split across two records.
hexfile("fpgaid", [(0, bytes(14) + bytes([0x30, 0x01, 0x80, 0x01, 0x04, 0x25, 0x00, 0x93]) + bytes(10))])

# Extended segment addresses, written by hand (intelhex reads them).
def record(rtype, address, data):
    body = bytes([len(data), address >> 8, address & 0xFF, rtype]) + data
    return ":" + (body + bytes([(-sum(body)) & 0xFF])).hex().upper() + "\n"

with open(f"{out}/segment.mcs", "w") as f:
    f.write(record(0, 0x0000, pattern(16, 7)))
    f.write(record(2, 0, bytes([0x10, 0x00])))  # base 0x10000
    f.write(record(0, 0x0010, pattern(16, 8)))
    f.write(record(1, 0, b""))
reference("segment")


def image_text(n, seed):
    ih = IntelHex()
    ih.puts(0, pattern(n, seed))
    s = io.StringIO()
    ih.write_hex_file(s, byte_count=16)
    return s.getvalue().encode()


IMG_A = image_text(300, 9)
IMG_B = image_text(120, 10)
MD5_A = hashlib.md5(IMG_A).hexdigest()
MD5_B = hashlib.md5(IMG_B).hexdigest()


def bundle(name, meta, members, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(f"{out}/{name}", "w", method) as z:
        z.writestr("meta.cfg", meta)
        for member, data in members.items():
            z.writestr(member, data)


V09 = f"""# bundle
[meta]
version = 0.9
created = 2026-12-01

[image_a]
file = a.mcs
pcb = PCB-A
name = Image A
interface = pcie
checksum_type = MD5
checksum = {MD5_A.lower()}
revision = 7
description = First

[image_b]
file = b.mcs
pcb = PCB-B
name = Image B
checksum_type = MD5
checksum = {MD5_B.upper()}
"""
bundle("v09.mmcs", V09, {"a.mcs": IMG_A, "b.mcs": IMG_B})
bundle("v09_nopcb.mmcs", V09.replace("pcb = PCB-B\n", ""), {"a.mcs": IMG_A, "b.mcs": IMG_B})
bundle("v10.mmcs", V09.replace("version = 0.9", "version = 1.0").replace("pcb = PCB-B\n", ""),
       {"a.mcs": IMG_A, "b.mcs": IMG_B})
bundle("crlf.mmcs", V09.replace("\n", "\r\n"), {"a.mcs": IMG_A, "b.mcs": IMG_B})
bundle("md5lower.mmcs", V09.replace("checksum_type = MD5", "checksum_type = md5"), {"a.mcs": IMG_A, "b.mcs": IMG_B})
bundle("mismatch.mmcs", V09.replace(MD5_A.lower(), "0" * 32), {"a.mcs": IMG_A, "b.mcs": IMG_B})
bundle("nometa.zip", "", {"a.mcs": IMG_A})
with zipfile.ZipFile(f"{out}/nometa.zip", "w") as z:
    z.writestr("a.mcs", IMG_A)

# A stored member with one byte changed after its CRC was written.
bundle("badcrc.mmcs", V09, {"a.mcs": IMG_A, "b.mcs": IMG_B}, zipfile.ZIP_STORED)
data = bytearray(open(f"{out}/badcrc.mmcs", "rb").read())
at = data.find(IMG_A[:40])
data[at + 20] ^= 0x01
open(f"{out}/badcrc.mmcs", "wb").write(bytes(data))


# Members that declare another size than they hold (central directory and
# local header both patched).
def declare(name, member, size):
    data = bytearray(open(f"{out}/{name}", "rb").read())
    encoded = member.encode()
    at = 0
    while True:
        at = data.find(b"PK\x01\x02", at)
        if at < 0:
            break
        n = struct.unpack_from("<H", data, at + 28)[0]
        if data[at + 46:at + 46 + n] == encoded:
            struct.pack_into("<I", data, at + 24, size)
            local = struct.unpack_from("<I", data, at + 42)[0]
            struct.pack_into("<I", data, local + 22, size)
        at += 4
    open(f"{out}/{name}", "wb").write(bytes(data))


bundle("oversized.mmcs", V09, {"a.mcs": IMG_A, "b.mcs": IMG_B}, zipfile.ZIP_STORED)
declare("oversized.mmcs", "a.mcs", 2147483647)
bundle("longer.mmcs", V09, {"a.mcs": IMG_A, "b.mcs": IMG_B}, zipfile.ZIP_STORED)
declare("longer.mmcs", "a.mcs", len(IMG_A) + 10)

# A meta.cfg larger than any bundle needs (2 MiB of comments, small when deflated).
bundle("bigmeta.mmcs", "# padding line\n" * (2 * 1024 * 1024 // 15) + V09, {"a.mcs": IMG_A})

with open(f"{out}/md5.txt", "w") as f:
    f.write(f"{MD5_A} {MD5_B}\n")
