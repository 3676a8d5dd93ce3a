#!/usr/bin/python3
"""STOI and ESTOI written afresh in numpy from the papers' definitions
(Taal et al., 2011; Jensen & Taal, 2016), apart from the C++ measure in
lib/encode/intelligibility.cpp, to compute the reference values its test
holds (tests/intelligibility_test.cpp).

    bench/stoi_reference.py          prints the test's table of cases
    bench/stoi_reference.py A B      scores B against A (WAV files, 10 kHz
                                     or resampled here with scipy)

The test signals are made here exactly as the test makes them: a
syllable-like harmonic signal at 10 kHz and noise from a 32-bit linear
congruential generator, all in double precision, rounded to float32.
"""
import sys

import numpy as np

FS = 10000
FRAME = 256
HOP = 128
NFFT = 512
BANDS = 15
LOW_HZ = 150.0
SEGMENT = 30
BETA_DB = -15.0
RANGE_DB = 40.0
TINY = 1e-12


def hann():
    return 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(1, FRAME + 1) / (FRAME + 1))


def frames(x):
    starts = np.arange(0, len(x) - FRAME, HOP)
    return np.stack([x[s:s + FRAME] for s in starts]) * hann() if len(starts) else np.zeros((0, FRAME))


def drop_silence(x, y):
    fx, fy = frames(x), frames(y)
    energy = 20 * np.log10(np.sqrt((fx ** 2).sum(axis=1)) + TINY)
    keep = (energy.max() - RANGE_DB - energy) < 0
    fx, fy = fx[keep], fy[keep]
    n = (len(fx) - 1) * HOP + FRAME if len(fx) else 0
    ox, oy = np.zeros(n), np.zeros(n)
    for i in range(len(fx)):
        ox[i * HOP:i * HOP + FRAME] += fx[i]
        oy[i * HOP:i * HOP + FRAME] += fy[i]
    return ox, oy


def band_matrix():
    f = np.arange(NFFT // 2 + 1) * FS / NFFT
    m = np.zeros((BANDS, len(f)))
    for k in range(BANDS):
        lo = np.argmin(np.abs(f - LOW_HZ * 2 ** ((2 * k - 1) / 6)))
        hi = np.argmin(np.abs(f - LOW_HZ * 2 ** ((2 * k + 1) / 6)))
        m[k, lo:hi] = 1
    return m


def envelopes(x):
    spec = np.abs(np.fft.rfft(frames(x), NFFT, axis=1)) ** 2
    return np.sqrt(band_matrix() @ spec.T)  # bands x frames


def standardise(v, axis):
    v = v - v.mean(axis=axis, keepdims=True)
    return v / (np.sqrt((v ** 2).sum(axis=axis, keepdims=True)) + TINY)


def score(clean, processed):
    n = min(len(clean), len(processed))
    x, y = drop_silence(np.asarray(clean[:n], float), np.asarray(processed[:n], float))
    X, Y = envelopes(x), envelopes(y)
    if X.shape[1] < SEGMENT:
        return None
    ceiling = 1 + 10 ** (-BETA_DB / 20)
    stoi, estoi, count = 0.0, 0.0, X.shape[1] - SEGMENT + 1
    for m in range(count):
        xs, ys = X[:, m:m + SEGMENT], Y[:, m:m + SEGMENT]
        alpha = np.sqrt((xs ** 2).sum(axis=1, keepdims=True) / ((ys ** 2).sum(axis=1, keepdims=True) + TINY))
        yc = np.minimum(ys * alpha, xs * ceiling)
        stoi += (standardise(xs, 1) * standardise(yc, 1)).sum() / BANDS
        xn = standardise(standardise(xs, 1), 0)
        yn = standardise(standardise(ys, 1), 0)
        estoi += (xn * yn).sum() / SEGMENT
    return stoi / count, estoi / count


# --- The test's signals -------------------------------------------------

def speech_like(seconds=3.0):
    """Syllables of 250 ms with 100 ms pauses: harmonics of a steady pitch
    shaped by one formant each, under a sine-squared envelope."""
    t = np.arange(int(seconds * FS)) / FS
    x = np.zeros(len(t))
    syllable, pause = 0.25, 0.10
    k = 0
    start = 0.0
    while start + syllable <= seconds:
        idx = (t >= start) & (t < start + syllable)
        tt = t[idx] - start
        f0 = 110.0 + 15.0 * (k % 6)
        formant = 500.0 + 350.0 * (k % 5)
        s = np.zeros(idx.sum())
        for h in range(1, 31):
            f = h * f0
            if f >= 4800:
                break
            weight = np.exp(-((f - formant) / 400.0) ** 2) + 0.3 / h
            s += weight * np.sin(2 * np.pi * f * tt)
        x[idx] = s * np.sin(np.pi * tt / syllable) ** 2
        k += 1
        start += syllable + pause
    return x / np.abs(x).max() * 0.5


def lcg_noise(count, seed=12345):
    """Uniform noise in [-0.5, 0.5) from x' = 1664525 x + 1013904223 mod 2^32."""
    out = np.empty(count)
    s = seed
    for i in range(count):
        s = (1664525 * s + 1013904223) & 0xFFFFFFFF
        out[i] = (s >> 8) / 16777216.0 - 0.5
    return out


def with_noise(x, snr_db):
    n = lcg_noise(len(x))
    gain = np.sqrt((x ** 2).sum() / (n ** 2).sum() / 10 ** (snr_db / 10))
    return x + gain * n


def f32(v):
    return np.asarray(v, dtype=np.float32)


def cases():
    x = speech_like()
    shift = int(0.05 * FS)
    return [
        ("identical", x, x),
        ("noise -10 dB", x, with_noise(x, -10)),
        ("noise 0 dB", x, with_noise(x, 0)),
        ("noise 10 dB", x, with_noise(x, 10)),
        ("noise 20 dB", x, with_noise(x, 20)),
        ("sign", x, np.sign(x)),
        ("late 50 ms", x, np.concatenate([np.zeros(shift), x[:-shift]])),
        ("half as loud", x, 0.5 * x),
    ]


def main():
    if len(sys.argv) == 3:
        from scipy.io import wavfile
        from scipy.signal import resample_poly
        sigs = []
        for path in sys.argv[1:]:
            rate, v = wavfile.read(path)
            v = v.astype(float)
            if v.ndim > 1:
                v = v.mean(axis=1)
            if rate != FS:
                v = resample_poly(v, FS, rate)
            sigs.append(v)
        r = score(*sigs)
        print("too short" if r is None else "STOI %.4f ESTOI %.4f" % r)
        return
    for name, a, b in cases():
        s, e = score(f32(a), f32(b))
        print('  {"%s", %.4f, %.4f},' % (name, s, e))


if __name__ == "__main__":
    main()
