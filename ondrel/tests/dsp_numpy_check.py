"""Checks the raw doubles that dsp_test writes against numpy.

Usage: dsp_numpy_check.py DIR. Exits 1 with the worst deviations on failure.
"""
import glob
import os
import sys

import numpy as np

TOLERANCE = 1e-12
WINDOWS = {
    "hanning": [0.5, -0.5],
    "hamming": [0.54, -0.46],
    "blackman": [0.42659, -0.49656, 0.076849],
    "blackmanharris": [0.35875, -0.48829, 0.14128, -0.01168],
    "flattop": [1.0, -1.93, 1.29, -0.388, 0.028],
    "rectangular": [1.0],
}


def load(path):
    return np.fromfile(path, dtype="<f8")


def main(directory):
    failures = []
    counts = {"real": 0, "complex": 0, "window": 0}
    for path in sorted(glob.glob(os.path.join(directory, "*.real.in"))):
        n = int(os.path.basename(path).split(".")[0])
        x = load(path)
        got = load(path[:-3] + ".out").view(np.complex128)
        want = np.conj(np.fft.rfft(x)) * 2.0 / n
        err = np.max(np.abs(got - want))
        if got.size != n // 2 + 1 or err > TOLERANCE:
            failures.append("real N=%d: %d bins, error %g" % (n, got.size, err))
        counts["real"] += 1
    for path in sorted(glob.glob(os.path.join(directory, "*.complex.in"))):
        n = int(os.path.basename(path).split(".")[0])
        z = load(path).view(np.complex128)
        got = load(path[:-3] + ".out").view(np.complex128)
        want = np.fft.ifft(z)
        err = np.max(np.abs(got - want))
        if z.size != n // 2 or err > TOLERANCE:
            failures.append("complex N=%d: error %g" % (n, err))
        counts["complex"] += 1
    for path in sorted(glob.glob(os.path.join(directory, "*.window.*"))):
        n = int(os.path.basename(path).split(".")[0])
        name = path.rsplit(".", 1)[1]
        got = load(path)
        x = 2.0 * np.pi * np.arange(n) / n
        want = sum(c * np.cos(i * x) for i, c in enumerate(WINDOWS[name]))
        err = np.max(np.abs(got - want))
        if got.size != n or err > 1e-14:
            failures.append("window %s N=%d: error %g" % (name, n, err))
        counts["window"] += 1
    for line in failures:
        print(line)
    print("checked %d real, %d complex, %d windows" % (counts["real"], counts["complex"], counts["window"]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
