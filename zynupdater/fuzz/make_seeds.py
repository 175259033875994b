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
