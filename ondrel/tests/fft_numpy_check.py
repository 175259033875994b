"""Checks the spectra that math_test writes against numpy.

Usage: fft_numpy_check.py DIR. Each case is CASE.codes (int16 as doubles),
CASE.levels, CASE.axis, CASE.markers and CASE.meta (window index, unit,
zone, fs in MHz, SFDR width, highest harmonic).
"""
import glob
import sys

import numpy as np

WINDOWS = [
    [0.42659, -0.49656, 0.076849],
    [0.35875, -0.48829, 0.14128, -0.01168],
    [0.54, -0.46],
    [0.5, -0.5],
    [1.0, -1.93, 1.29, -0.388, 0.028],
    [1.0],
]


def load(path):
    return np.fromfile(path, dtype="<f8")


def check(base):
    codes = load(base + ".codes")
    levels = load(base + ".levels")
    axis = load(base + ".axis")
    markers = load(base + ".markers")
    window, unit, zone, fs, sfdr, harmonics = load(base + ".meta")
    n = codes.size
    x = 2.0 * np.pi * np.arange(n) / n
    w = sum(c * np.cos(i * x) for i, c in enumerate(WINDOWS[int(window)]))
    w = w / 32768.0 / np.mean(w)
    spectrum = np.conj(np.fft.rfft(codes * w)) * 2.0 / n
    want = (np.float32(20.0) * np.log10(np.abs(spectrum).astype(np.float32))).astype(np.float64)
    if unit == 1:
        want += -2.182446253475311 - 10.0 * np.log10(1e6 * fs / n)
    got = levels[: n // 2 + 1]
    finite = np.isfinite(want)
    problems = []
    if not np.array_equal(finite, np.isfinite(got)):
        problems.append("infinite levels differ")
    err = np.max(np.abs(got[finite] - want[finite]))
    if err > 1e-4:
        problems.append("levels off by %g dB" % err)
    want_axis = np.arange(n) * fs / n
    if zone == 1:
        want_axis = fs - want_axis
    if np.max(np.abs(axis - want_axis)) > 1e-9 * fs:
        problems.append("axis")
    # Harmonics of the strongest bin outside the skipped edges.
    skip = max(15, int(0.5 * n * (sfdr / 100.0)))
    a = levels[: n // 2].copy()
    a[:skip] = -200.0
    a[n // 2 - skip:] = -200.0
    k0 = int(np.argmax(a))
    f0 = (k0 / n) * fs
    if zone == 1:
        f0 = fs - f0
    expected = []
    for k in range(2, int(harmonics) + 1):
        h = k * f0
        while h < 0 or h > fs / 2:
            h = fs - h if h > fs / 2 else -h
        b = int((n * h) / fs)
        if b >= 1:
            if levels[b - 1] > levels[b]:
                h -= fs / n
            if levels[min(b + 1, n // 2 - 1)] > levels[b]:
                h += fs / n
        expected.append(h)
    if markers.size != len(expected) or np.max(np.abs(markers - np.array(expected))) > 1e-9 * fs:
        problems.append("markers %s, expected %s" % (markers.tolist(), expected))
    return problems


def main(directory):
    failures = 0
    cases = sorted(glob.glob(directory + "/*.meta"))
    for meta in cases:
        base = meta[:-5]
        for line in check(base):
            print("%s: %s" % (base.rsplit("/", 1)[1], line))
            failures += 1
    print("checked %d spectra" % len(cases))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
