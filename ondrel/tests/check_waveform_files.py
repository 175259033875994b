#!/usr/bin/python3
"""The waveform files of ondrel seen by numpy and h5py.

make DIR:  writes files of other programs' making for ondrel to read.
check DIR FORMAT...: reads the files ondrel saved from 3 records of 1000
           samples (wave.csv, wave.bin, wave.h5, wave.trc) and compares them
           with the result they were saved from.
stream DIR NAME: reads the exporter stream files NAME.csv, NAME.bin, NAME.h5
           and NAME.trc of one written update and compares them with the
           result dumped beside them in expected.bin (six doubles: samples,
           records, value at code 0, value per code, first time, time per
           sample; then the codes).
result REF FILE...: reads files ondrel saved of any result (by extension)
           and compares them with REF: the 11 header values (little-endian
           doubles, in the order of the binary header) and the codes.
Exits 77 when numpy or h5py is missing."""
import math
import os
import sys

try:
    import numpy as np
    import h5py
except ImportError as e:
    print("skipped: numpy and h5py are needed (%s)" % e)
    sys.exit(77)

N, R = 1000, 3
VER_AT_ZERO, VER_PER_CODE = 0.125, 7.62939453125e-05
HOR_FIRST, HOR_PER = -2.5e-9, 1e-9
FRAME = (0.0, 1e-6, -2.5, 2.5)
NAMES = ["Type", "NumSamples", "NumRecords", "VerAtZero", "VerPerCode", "HorFirstSample",
         "HorPerSample", "FrameHorStart", "FrameHorStop", "FrameVerStart", "FrameVerStop"]
HEADER = [0.0, float(N), float(R), VER_AT_ZERO, VER_PER_CODE, HOR_FIRST, HOR_PER] + list(FRAME)


def codes():
    i = np.arange(N * R, dtype=np.int64)
    return ((i * 7919 + 13) % 65536).astype(np.uint16).view("<i2")


# The wave descriptor, field by field as its table lists it.
TRC_FIELDS = [
    (0, "descriptor_name", "S16"), (16, "template_name", "S16"), (32, "sample_type", "<i2"),
    (34, "fixed34", "<i2"), (36, "descriptor_length", "<i8"), (44, "zero44", ("<i8", 5)),
    (84, "array_bytes", "<i8"), (92, "zero92", ("<i8", 3)), (116, "instrument", "S16"),
    (132, "zero132", "<i8"), (140, "text140", "S16"), (156, "count", "<i8"), (164, "count2", "<i8"),
    (172, "frame_samples", "<i8"), (180, "first_index", "<i8"), (188, "last_index", "<i8"),
    (196, "f196", "<i8"), (204, "f204", "<i8"), (212, "f212", "<i8"), (220, "f220", "<i8"),
    (228, "f228", "<i8"), (236, "f236", ("<i2", 2)), (240, "gain", "<f4"), (244, "offset", "<f4"),
    (248, "largest", "<f4"), (252, "smallest", "<f4"), (256, "bits", "<i2"), (258, "f258", "<i2"),
    (260, "interval", "<f4"), (264, "hor_offset", "<f8"), (272, "frame_start", "<f8"),
    (280, "ver_unit", "S48"), (328, "hor_unit", "S48"), (376, "f376", "<f4"), (380, "zero380", "V26"),
    (406, "f406", "<i2"), (408, "f408", "<i2"), (410, "f410", "<i2"), (412, "f412", "<f4"),
    (416, "f416", "<i2"), (418, "f418", "<i2"), (420, "f420", "<f4"), (424, "f424", "<f4"),
    (428, "f428", "<i2"),
]
TRC = np.dtype({"names": [f[1] for f in TRC_FIELDS], "formats": [f[2] for f in TRC_FIELDS],
                "offsets": [f[0] for f in TRC_FIELDS], "itemsize": 430})
# Entries follow each other without gaps up to byte 430.
assert all(a[0] + np.dtype(a[2]).itemsize == b[0] for a, b in zip(TRC_FIELDS, TRC_FIELDS[1:]))
assert TRC_FIELDS[-1][0] + 2 == 430


def rounded(x):
    """Seven significant digits from 1 up, six below."""
    if x == 0 or not math.isfinite(x):
        return x
    d = math.trunc(math.log10(abs(x)))
    p = 10.0 ** (6 - d)
    y = x * p + 0.5
    return (math.floor(y) if abs(y) < 2 ** 52 else y) / p


class Checks:
    def __init__(self):
        self.failed = 0

    def expect(self, ok, what):
        if not ok:
            self.failed += 1
            print("FAIL:", what)


def check_csv(c, folder):
    with open(os.path.join(folder, "wave.csv"), encoding="ascii") as f:
        c.expect(f.readline() == "Type:Short\n", "csv: first line")
    table = np.loadtxt(os.path.join(folder, "wave.csv"), delimiter=",", skiprows=1)
    c.expect(table.shape == (N * R, 2), "csv: shape %s" % (table.shape,))
    times = np.tile(np.arange(N) * HOR_PER + HOR_FIRST, R)
    volts = codes() * VER_PER_CODE + VER_AT_ZERO
    c.expect(np.allclose(table[:, 0], times, rtol=6e-6, atol=0), "csv: times to six digits")
    c.expect(np.allclose(table[:, 1], volts, rtol=6e-6, atol=0), "csv: values to six digits")


def check_bin(c, folder):
    entry = np.dtype([("name", "S24"), ("value", "<f8")])
    raw = np.fromfile(os.path.join(folder, "wave.bin"), dtype=np.uint8)
    c.expect(raw.size == 352 + 2 * N * R, "bin: size %d" % raw.size)
    header = raw[:352].view(entry)
    c.expect([n.split(b"\0")[0].decode() for n in header["name"]] == NAMES, "bin: entry names")
    c.expect(header["value"].tobytes() == np.array(HEADER, "<f8").tobytes(), "bin: header bit for bit")
    c.expect(np.array_equal(raw[352:].view("<i2"), codes()), "bin: codes")


def check_h5(c, folder):
    with h5py.File(os.path.join(folder, "wave.h5"), "r") as f:
        c.expect(sorted(f.keys()) == ["Result", "wave"], "h5: datasets %s" % list(f.keys()))
        c.expect(len(f.attrs) == 0, "h5: no attributes")
        head = f["Result"]
        fields = head.dtype.fields
        c.expect(head.dtype.itemsize == 32, "h5: compound of 32 bytes")
        c.expect(fields["strData"][0] == np.dtype("S17") and fields["strData"][1] == 0, "h5: strData S17 at 0")
        c.expect(fields["dData"][0] == np.dtype("<f8") and fields["dData"][1] == 24, "h5: dData <f8 at 24")
        c.expect(head.shape == (11,), "h5: 11 entries")
        c.expect([n.decode() for n in head["strData"]] == NAMES, "h5: entry names")
        c.expect(head["dData"][:].tobytes() == np.array(HEADER, "<f8").tobytes(), "h5: header bit for bit")
        wave = f["wave"]
        c.expect(wave.dtype == np.dtype("<i2") and wave.shape == (N * R,), "h5: codes <i2 of 3000")
        c.expect(np.array_equal(wave[:], codes()), "h5: codes")


def check_trc(c, folder):
    with open(os.path.join(folder, "wave.trc"), "rb") as f:
        data = f.read()
    length = 430 + 2 * N * R
    c.expect(data[:11] == b"#9%09d" % length, "trc: prefix %r" % data[:11])
    c.expect(len(data) == 11 + length, "trc: size %d" % len(data))
    d = np.frombuffer(data[11:441], dtype=TRC)[0]
    expected = {
        "descriptor_name": b"WAVEDESC", "template_name": b"VORTAL_2_3", "sample_type": 1, "fixed34": 1,
        "descriptor_length": 430, "array_bytes": 2 * N * R, "instrument": b"VORTALKESH", "text140": b"",
        "count": N * R, "count2": N * R, "frame_samples": 1000, "first_index": 0, "last_index": N * R - 1,
        "f196": 0, "f204": 1, "f212": 1, "f220": 1, "f228": 0, "zero132": 0,
        "gain": np.float32(rounded(VER_PER_CODE)), "offset": np.float32(-rounded(VER_AT_ZERO)),
        "largest": 32512.0, "smallest": -32768.0, "bits": 16, "f258": 1,
        "interval": np.float32(rounded(HOR_PER)), "hor_offset": HOR_FIRST, "frame_start": FRAME[0],
        "ver_unit": b"V", "hor_unit": b"S", "f376": np.float32(rounded(HOR_PER / 1000)),
        "f406": 1, "f408": 15, "f410": 0, "f412": 1.0, "f416": 15, "f418": 0, "f420": 1.0, "f424": 0.0,
        "f428": 0,
    }
    for name, value in expected.items():
        c.expect(d[name] == value, "trc: %s is %r, not %r" % (name, d[name], value))
    for name in ("zero44", "zero92", "f236"):
        c.expect(not d[name].any(), "trc: %s zero" % name)
    c.expect(bytes(d["zero380"]) == bytes(26), "trc: 26 zero bytes at 380")
    for name in ("descriptor_name", "template_name", "instrument", "ver_unit", "hor_unit"):
        off = TRC.fields[name][1]
        size = TRC.fields[name][0].itemsize
        text = data[11 + off:11 + off + size]
        c.expect(text.rstrip(b"\0") == expected[name] and set(text[len(expected[name]):]) <= {0},
                 "trc: %s zero-filled" % name)
    got = np.frombuffer(data[441:], dtype="<i2")
    c.expect(np.array_equal(got, codes()), "trc: codes")
    volts = d["gain"] * got.astype(np.float64) - d["offset"]
    c.expect(np.allclose(volts, codes() * VER_PER_CODE + VER_AT_ZERO, rtol=1e-5, atol=1e-6), "trc: volts")


def trc_file(count, interval, gain, offset, hor_offset, frame_samples, codes_written, prefix="#9"):
    d = np.zeros(1, dtype=TRC)
    d["descriptor_name"] = b"WAVEDESC"
    d["sample_type"] = 1
    d["descriptor_length"] = 430
    d["count"] = count
    d["count2"] = count
    d["array_bytes"] = 2 * count
    d["last_index"] = count - 1
    d["frame_samples"] = frame_samples
    d["gain"] = gain
    d["offset"] = offset
    d["interval"] = interval
    d["hor_offset"] = hor_offset
    d["frame_start"] = hor_offset
    block = 430 + 2 * len(codes_written)
    head = (b"#9%09d" % block) if prefix == "#9" else (b"#A%010d" % block)
    return head + d.tobytes() + np.asarray(codes_written, "<i2").tobytes()


def make(folder):
    np.arange(-50, 50, dtype="<i2").tofile(os.path.join(folder, "headerless.bin"))
    t = np.tile(np.arange(8) * 2e-6 + 1e-6, 2)
    v = (np.arange(16) - 8) * 0.1
    np.savetxt(os.path.join(folder, "savetxt.csv"), np.column_stack([t, v]), delimiter=",", header="time,volts")
    entry = np.dtype({"names": ["strData", "dData"], "formats": ["S17", "<f8"], "offsets": [0, 24],
                      "itemsize": 32})
    table = np.zeros(11, dtype=entry)
    table["strData"] = [n.encode() for n in NAMES]
    table["dData"] = [0.0, 40.0, 2.0, -0.5, 0.001, 1e-3, 1e-4, 1e-3, 5e-3, -1.0, 1.0]
    with h5py.File(os.path.join(folder, "h5py_made.h5"), "w") as f:
        f.create_dataset("Result", data=table)
        f.create_dataset("h5py_made", data=np.arange(80, dtype="<i2") * 3 - 100)
    ramp = np.arange(500) - 250
    files = {
        "numpy.trc": trc_file(500, 2e-9, 0.001, -0.25, 1e-6, 500, ramp),
        "short.trc": trc_file(500, 2e-9, 0.001, -0.25, 1e-6, 500, ramp[:100]),
        "oversized.trc": trc_file(2 ** 40, 2e-9, 0.001, -0.25, 1e-6, 10, ramp[:10]),
        "prefix_a.trc": trc_file(20, 2e-9, 0.001, -0.25, 1e-6, 20, ramp[:20], prefix="#A"),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def check_stream(folder, name):
    c = Checks()
    raw = np.fromfile(os.path.join(folder, "expected.bin"), dtype=np.uint8)
    n, r, zero, per_code, first, per_sample = raw[:48].view("<f8")
    n, r = int(n), int(r)
    want = raw[48:].view("<i2")
    c.expect(want.size == n * r and n > 0, "expected: %d codes for %d x %d" % (want.size, n, r))
    path = lambda ext: os.path.join(folder, name + ext)

    table = np.loadtxt(path(".csv"), delimiter=",", ndmin=2)
    c.expect(table.shape == (n * r, 2), "csv stream: shape %s" % (table.shape,))
    if table.shape == (n * r, 2):
        times = np.tile(np.arange(n) * per_sample + first, r)
        c.expect(np.allclose(table[:, 0], times, rtol=6e-6, atol=1e-300), "csv stream: times")
        c.expect(np.allclose(table[:, 1], want * per_code + zero, rtol=6e-6, atol=abs(per_code) / 2),
                 "csv stream: values")

    c.expect(np.array_equal(np.fromfile(path(".bin"), dtype="<i2"), want), "bin stream: codes alone")

    with h5py.File(path(".h5"), "r") as f:
        c.expect(list(f.keys()) == ["Record 1"], "h5 stream: datasets %s" % list(f.keys()))
        if "Record 1" in f:
            got = f["Record 1"]
            c.expect(got.dtype == np.dtype("<i2"), "h5 stream: <i2")
            c.expect(np.array_equal(got[:], want), "h5 stream: codes")

    with open(path(".trc"), "rb") as f:
        data = f.read()
    c.expect(data[:11] == b"#9%09d" % (430 + 2 * n * r), "trc stream: prefix %r" % data[:11])
    if len(data) >= 441:
        d = np.frombuffer(data[11:441], dtype=TRC)[0]
        c.expect(d["descriptor_name"] == b"WAVEDESC" and d["count"] == n * r, "trc stream: descriptor")
        got = np.frombuffer(data[441:], dtype="<i2")
        c.expect(np.array_equal(got, want), "trc stream: codes")
        volts = d["gain"] * got.astype(np.float64) - d["offset"]
        c.expect(np.allclose(volts, want * per_code + zero, rtol=1e-5, atol=1e-6), "trc stream: volts")
    print("%d failed" % c.failed if c.failed else "read as streamed: csv bin h5 trc")
    return 1 if c.failed else 0


def check_result(c, ref, path):
    raw = np.fromfile(ref, dtype=np.uint8)
    header = raw[:88].view("<f8")
    n, r = int(header[1]), int(header[2])
    want = raw[88:].view("<i2")
    c.expect(want.size == n * r, "%s: reference of %d codes" % (ref, want.size))
    name = os.path.basename(path)
    stem, ext = os.path.splitext(name)
    if ext == ".csv":
        table = np.loadtxt(path, delimiter=",", skiprows=1, ndmin=2)
        c.expect(table.shape == (n * r, 2), "%s: shape %s" % (name, table.shape,))
        if table.shape == (n * r, 2):
            times = np.tile(np.arange(n) * header[6] + header[5], r)
            volts = want * header[4] + header[3]
            c.expect(np.allclose(table[:, 0], times, rtol=6e-6, atol=1e-300), "%s: times" % name)
            c.expect(np.allclose(table[:, 1], volts, rtol=6e-6, atol=1e-300), "%s: values" % name)
    elif ext == ".bin":
        data = np.fromfile(path, dtype=np.uint8)
        c.expect(data.size == 352 + 2 * n * r, "%s: size %d" % (name, data.size))
        table = data[:352].view(np.dtype([("name", "S24"), ("value", "<f8")]))
        c.expect([x.split(b"\0")[0].decode() for x in table["name"]] == NAMES, "%s: entry names" % name)
        c.expect(table["value"].tobytes() == header.tobytes(), "%s: header bit for bit" % name)
        c.expect(np.array_equal(data[352:].view("<i2"), want), "%s: codes" % name)
    elif ext == ".h5":
        with h5py.File(path, "r") as f:
            c.expect(sorted(f.keys()) == sorted(["Result", stem]), "%s: datasets %s" % (name, list(f.keys())))
            c.expect(f["Result"]["dData"][:].tobytes() == header.tobytes(), "%s: header bit for bit" % name)
            c.expect(np.array_equal(f[stem][:], want), "%s: codes" % name)
    elif ext == ".trc":
        with open(path, "rb") as f:
            data = f.read()
        c.expect(data[:11] == b"#9%09d" % (430 + 2 * n * r), "%s: prefix %r" % (name, data[:11]))
        d = np.frombuffer(data[11:441], dtype=TRC)[0]
        frame = math.floor((header[8] - header[7]) / header[6] + 0.5)
        c.expect(d["count"] == n * r and d["frame_samples"] == frame,
                 "%s: counts %d, %d" % (name, d["count"], d["frame_samples"]))
        c.expect(d["gain"] == np.float32(rounded(header[4])), "%s: gain" % name)
        c.expect(np.array_equal(np.frombuffer(data[441:], dtype="<i2"), want), "%s: codes" % name)
    else:
        c.expect(False, "%s: no reader for it" % name)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "stream":
        return check_stream(sys.argv[2], sys.argv[3])
    if len(sys.argv) >= 4 and sys.argv[1] == "result":
        c = Checks()
        for path in sys.argv[3:]:
            check_result(c, sys.argv[2], path)
        print("%d failed" % c.failed if c.failed else "read as saved: %d files" % (len(sys.argv) - 3))
        return 1 if c.failed else 0
    checks = {"csv": check_csv, "bin": check_bin, "h5": check_h5, "trc": check_trc}
    if len(sys.argv) < 3 or sys.argv[1] not in ("make", "check") or any(f not in checks for f in sys.argv[3:]):
        print("usage: check_waveform_files.py make DIR | check DIR csv|bin|h5|trc... | stream DIR NAME"
              " | result REF FILE...")
        return 2
    if sys.argv[1] == "make":
        make(sys.argv[2])
        return 0
    c = Checks()
    for name in sys.argv[3:]:
        checks[name](c, sys.argv[2])
    print("%d failed" % c.failed if c.failed else "read as saved: " + " ".join(sys.argv[3:]))
    return 1 if c.failed else 0


if __name__ == "__main__":
    sys.exit(main())
