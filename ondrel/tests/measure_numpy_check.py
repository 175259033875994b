"""Makes the records of the spectral measurement checks and checks what
measure_test measured in them against the values the signals define.

Usage: measure_numpy_check.py gen DIR, then measure_numpy_check.py check DIR.
gen writes CASE.codes (int16) and CASE.meta (tone mode, Nyquist zone, the
two NPSD bands in Hz); measure_test writes CASE.txt (one measurement text
per line, "operator=text") and CASE.mags (the FFT node's magnitudes).
"""
import glob
import re
import sys

import numpy as np

N = 1 << 16
FS = 1000.0  # MHz: records sampled every nanosecond
FULL = 32768.0
SIGMA = 2.0
BANDS = [300e3, 2.49e9, 50e6, 200e6]
TONES = {"Single": 0, "Two": 1, "Other": 2}


def tone(k, amplitude, phase):
    return amplitude * np.sin(2 * np.pi * k * np.arange(N) / N + phase)


def cases():
    rng = np.random.default_rng(46)
    a = 0.5 * FULL
    single = tone(4099, a, 0.3) + tone(2 * 4099, a * 1e-3, 1.1) + tone(3 * 4099, a * 10 ** (-70 / 20), 2.0)
    two = tone(3001, 0.4 * FULL, 0.2) + tone(7919, 0.2 * FULL, 0.7) + tone(12007, 0.4 * FULL * 1e-4, 0.1)
    yield "single", single + rng.normal(0, SIGMA, N), "Single", 0
    yield "zone2", single + rng.normal(0, SIGMA, N), "Single", 1
    yield "two", two + rng.normal(0, SIGMA, N), "Two", 0
    yield "other", single + rng.normal(0, SIGMA, N), "Other", 0
    yield "noise", rng.normal(0, 100.0, N), "Single", 0


def gen(folder):
    for name, signal, mode, zone in cases():
        codes = np.clip(np.round(signal), -32768, 32767).astype("<i2")
        codes.tofile("%s/%s.codes" % (folder, name))
        np.array([TONES[mode], zone] + BANDS, dtype="<f8").tofile("%s/%s.meta" % (folder, name))


def numbers(text):
    return [float(x) for x in re.findall(r"-?(?:\d+\.?\d*(?:e[-+]?\d+)?|inf|nan)", text)]


def w(percent):
    return max(15, int(0.5 * N * (percent / 100.0)))


def noise_fraction(bins_out):
    """Share of the analysed bins 0 .. N/2 - 1 whose noise is summed."""
    return 1.0 - len(bins_out) / (N // 2)


def region(k, half):
    return set(range(k - half + 1, k + half))


def removal(k, half):
    return set(range(k - half, min(k + half, N // 2 - 1))) if k >= half else set()


def fold(f):
    while f < 0 or f > FS / 2:
        f = -f if f < 0 else FS - f
    return f


def check_case(base, problems):
    name = base.split("/")[-1]
    codes = np.fromfile(base + ".codes", dtype="<i2").astype(np.float64)
    meta = np.fromfile(base + ".meta", dtype="<f8")
    mode, zone = int(meta[0]), int(meta[1])
    texts = dict(line.split("=", 1) for line in open(base + ".txt").read().splitlines())
    mags = np.fromfile(base + ".mags", dtype="<f8")

    def near(what, got, want, tol):
        if not abs(got - want) <= tol:
            problems.append("%s %s: %r, want %r within %g" % (name, what, got, want, tol))

    def zoned(f):
        return FS - f if zone == 1 else f

    w1, w2 = w(1.0), w(0.5)
    noise = np.var(codes - np.round(codes.mean())) if name == "noise" else SIGMA ** 2 + 1.0 / 12
    edges = set(range(0, w2)) | set(range(N // 2 - w2 + 1, N // 2))
    if name in ("single", "zone2", "other"):
        k0, a0 = 4099, 0.5 * FULL
        level, unit, freq = texts["Fund tone"].split(" at frequency ")[0].split(": ")[1].split(" ") + [
            numbers(texts["Fund tone"].split(" at frequency ")[1])[0]]
        near("fund level", float(level), 20 * np.log10(a0 / FULL), 0.01)
        near("fund frequency", freq, zoned(k0 * FS / N), 1e-6 * FS)
        if unit != "dBFS":
            problems.append("%s unit %r" % (name, unit))
        if texts["Fund tone1"] != texts["Fund tone"]:
            problems.append("%s Fund tone1 differs" % name)
        pm = numbers(texts["Power Max"].split("at frequency")[1])[0]
        near("power max frequency", pm, k0 * FS / N, 1e-6 * FS)
        if name == "other":
            if texts["SFDR"] != "SFDR 0 dBc limiter at frequency 0 MHz":
                problems.append("other SFDR text %r" % texts["SFDR"])
            return
        sfdr, sfreq = numbers(texts["SFDR"])[:2]
        near("SFDR", sfdr, 60.0, 0.05)
        near("SFDR frequency", sfreq, zoned(2 * k0 * FS / N), 1e-6 * FS)
        s = a0 ** 2 / 2
        d = (a0 * 1e-3) ** 2 / 2 + (a0 * 10 ** (-70 / 20)) ** 2 / 2
        out = edges | region(k0, w2)
        sndr = 10 * np.log10(s / (noise * noise_fraction(out) + d))
        got = numbers(texts["SNDR"])
        near("SNDR", got[0], sndr, 0.1)
        near("ENOB", got[1], (sndr - 1.76) / 6.02, 0.02)
        r = codes[:N].max() - codes[:N].min()
        near("ENOB(norm)", got[2], (20 * np.log10(65536 / r) + got[0] - 1.76) / 6.02, 0.01)
        if not texts["SNDR"].endswith("b "):
            problems.append("%s SNDR text lacks its trailing blank" % name)
        f0 = k0 * FS / N
        out |= removal(int((FS / 2 - f0) * N / FS), w2)
        base_f = zoned(f0)
        for k in range(2, 8):
            out |= removal(int(fold(k * base_f) * N / FS), w2)
        snr = 10 * np.log10(s / (noise * noise_fraction(out)))
        got = numbers(texts["SNR"])
        near("SNR", got[0], snr, 0.1)
        near("ENOB (SNR)", got[1], (got[0] - 1.76) / 6.02, 0.01)
        near("THD", numbers(texts["THD"])[0], 10 * np.log10(d / s), 0.05)
        if not texts["THD"].endswith("(up to HD7)"):
            problems.append("%s THD text %r" % (name, texts["THD"]))
    elif name == "two":
        (k0, a0), (k1, a1) = (3001, 0.4 * FULL), (7919, 0.2 * FULL)
        for op, k, a in (("Fund tone1", k0, a0), ("Fund tone2", k1, a1)):
            level = float(texts[op].split(": ")[1].split(" ")[0])
            near(op + " level", level, 20 * np.log10(a / FULL), 0.01)
            near(op + " frequency", numbers(texts[op].split("at frequency")[1])[0], k * FS / N, 1e-6 * FS)
        sfdr, sfreq = numbers(texts["SFDR"])[:2]
        near("SFDR", sfdr, 80.0, 0.1)
        near("SFDR frequency", sfreq, 12007 * FS / N, 1e-6 * FS)
        s = (a0 ** 2 + a1 ** 2) / 2
        out = edges | region(k0, w2) | region(k1, w2)
        sndr = 10 * np.log10(s / (noise * noise_fraction(out) + (a0 * 1e-4) ** 2 / 2))
        near("SNDR", numbers(texts["SNDR"])[0], sndr, 0.1)
        if numbers(texts["THD"])[0] != -np.inf:
            problems.append("two THD %r" % texts["THD"])
    else:
        fs_hz = FS * 1e6
        for i, op in enumerate(("NPSD", "NPSD2")):
            low, high = meta[2 + 2 * i], meta[3 + 2 * i]
            end = N // 2 + 1
            k = int(min(max(low / fs_hz * N, 0.0), end))
            nb = int(min((high - low) / fs_hz * N, end - k))
            p = np.sum(mags[k:k + nb] ** 2) / nb * N
            want = 20 * np.log10(np.sqrt(p)) - 10 * np.log10(0.5 * fs_hz)
            near(op, numbers(texts[op])[0], want, 1e-4 * abs(want))
        # White noise of sigma codes against a full-scale sine over fs/2.
        flat = 10 * np.log10(2 * noise / FULL ** 2 / (fs_hz / 2))
        near("NPSD of white noise", numbers(texts["NPSD2"])[0], flat + 10 * np.log10(2), 0.1)


def check(folder):
    problems = []
    bases = sorted(p[:-5] for p in glob.glob(folder + "/*.meta"))
    for base in bases:
        check_case(base, problems)
    for p in problems:
        print(p)
    print("checked %d records" % len(bases))
    return 1 if problems else 0


if __name__ == "__main__":
    if sys.argv[1] == "gen":
        gen(sys.argv[2])
    else:
        sys.exit(check(sys.argv[2]))
