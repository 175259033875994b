"""Reference spectra and differences of plot item samples, computed with
numpy from the definitions (periodic windows over the sample count, zero
padding to a power of two, one-sided unnormalised transform).

Each line of the manifest: format window operation resolution input output.
"""
import math
import sys

import numpy

DTYPES = {
    "Int8": "<i1", "Int16": "<i2", "Int32": "<i4", "Int64": "<i8", "Float": "<f4", "Double": "<f8",
    "Ascii": "<f8", "Uint8": "<u1", "Uint16": "<u2", "Uint32": "<u4", "Uint64": "<u8",
}
WINDOWS = {
    "None": [1.0],
    "Blackman": [0.42659, -0.49656, 0.076849],
    "BlackmanHarris": [0.35875, -0.48829, 0.14128, -0.01168],
    "Hann": [0.5, -0.5],
    "Hamming": [0.54347, -0.45653],
    "Flat-Top": [0.21557895, -0.41663158, 0.277263158, -0.083578947, 0.006947368],
}


def window(name, length):
    n = numpy.arange(length, dtype=numpy.float64)
    w = numpy.zeros(length)
    for k, a in enumerate(WINDOWS[name]):
        w += a * numpy.cos(n * (2 * k * math.pi) / length)
    return w


def compute(fmt, win, op, resolution, samples):
    d = len(samples)
    if op.startswith("Diff"):
        if fmt in ("Float",):
            diffs = [float(numpy.float32(samples[i + 1]) - numpy.float32(samples[i])) for i in range(d - 1)]
        elif fmt in ("Double", "Ascii"):
            diffs = [float(samples[i + 1]) - float(samples[i]) for i in range(d - 1)]
        else:  # exact integer differences
            ints = [int(v) for v in samples]
            diffs = [float(ints[i + 1] - ints[i]) for i in range(d - 1)]
        out = numpy.array(diffs, dtype=numpy.float64)
        return numpy.abs(out) if op == "Diff Abs" else out
    n = 1
    while n < d:
        n *= 2
    x = numpy.zeros(n)
    w = window(win, d)
    x[:d] = samples.astype(numpy.float64) * w
    spectrum = numpy.fft.rfft(x)
    magnitude = numpy.abs(spectrum)
    if op == "FFT Magn":
        return magnitude / n
    if op == "FFT PSD":
        return magnitude * magnitude / n
    if op == "FFT dBFS":
        # The single-sided amplitude over the windowed samples, not the padding.
        m = magnitude / w.sum()
        m[1:n // 2] *= 2.0
        m[m == 0.0] = 2.2250738585072014e-308
        return 20.0 * numpy.log10(m / math.pow(2.0, resolution - 1))
    raise SystemExit("unknown operation " + op)


def main():
    with open(sys.argv[1]) as manifest:
        for line in manifest:
            fmt, win, op, resolution, source, target = line.rstrip("\n").split("\t")
            samples = numpy.fromfile(source, dtype=DTYPES[fmt])
            compute(fmt, win, op, int(resolution), samples).astype("<f8").tofile(target)


main()
