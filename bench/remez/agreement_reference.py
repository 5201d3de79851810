#!/usr/bin/python3
"""Whose taps are closer to the optimum where the Remez core and
scipy.signal.remez disagree?

Both designs minimise the largest weighted error over the same grid (16
points per cosine term).  The minimax optimum is unique, so of two sets of
taps the one with the smaller largest error on that grid is the better one,
and the spread of the error at its local extremes (equal at the optimum)
says how level it is.  Amplitudes are summed in long double (numpy's
longdouble, 64-bit mantissa here), far below the double rounding of the
taps.  Prints, per design: the largest difference of the taps relative to
the largest tap, each side's largest weighted error, and each side's spread
of the extreme errors relative to the ripple.

    /usr/bin/python3 bench/remez/agreement_reference.py [BUILD_DIR]
"""
import ctypes
import os
import sys

import numpy as np
from scipy.signal import remez

from compare_peers import KINDS, arr

DENSITY = 16
CASES = [
    ("lowpass", 51, [0, 0.2, 0.21, 0.5], [1, 0], [1, 1], "bandpass"),
    ("lowpass", 101, [0, 0.2, 0.21, 0.5], [1, 0], [1, 1], "bandpass"),
    ("lowpass", 201, [0, 0.2, 0.21, 0.5], [1, 0], [1, 1], "bandpass"),
    ("lowpass", 301, [0, 0.2, 0.21, 0.5], [1, 0], [1, 1], "bandpass"),
    ("lowpass", 401, [0, 0.2, 0.21, 0.5], [1, 0], [1, 1], "bandpass"),
    ("lowpass_wide", 401, [0, 0.2, 0.25, 0.5], [1, 0], [1, 1], "bandpass"),
    ("bandpass", 201, [0, 0.1, 0.12, 0.3, 0.32, 0.5], [0, 1, 0], [10, 1, 10], "bandpass"),
    ("hilbert", 101, [0.05, 0.45], [1], [1], "hilbert"),
    ("hilbert", 201, [0.05, 0.45], [1], [1], "hilbert"),
    ("differentiator", 100, [0, 0.45], [2 * np.pi], [1], "differentiator"),
]


def grid(n, edges, desired, weight, kind):
    """The classic grid: frequencies (cycles/sample), desired, weight."""
    odd = n % 2 == 1
    ftype = (1 if odd else 2) if kind == "bandpass" else (3 if odd else 4)
    terms = (n + 1) // 2 - (1 if ftype == 3 else 0)
    step = 0.5 / (DENSITY * terms)
    f, d, w = [], [], []
    for b in range(len(desired)):
        lo, top = edges[2 * b], edges[2 * b + 1]
        if b == 0 and ftype >= 3 and lo < step:
            lo = step
        points = []
        g = lo
        while True:
            points.append(g)
            if g + step > top:
                break
            g += step
        points[-1] = top
        for g in points:
            dv, wv = desired[b], weight[b]
            if kind == "differentiator":
                dv = desired[b] * g
                if dv > 0.0001:
                    wv = weight[b] / g
            f.append(g)
            d.append(dv)
            w.append(wv)
    if ftype in (2, 3) and f[-1] > 2 * (0.5 - step) / 2:
        f.pop(), d.pop(), w.pop()
    return np.array(f), np.array(d), np.array(w), ftype


def weighted_error(h, f, d, w, ftype):
    n = len(h)
    k = np.arange(n, dtype=np.longdouble) - np.longdouble(n - 1) / 2
    omega = 2 * np.longdouble(np.pi) * f.astype(np.longdouble)
    angles = np.outer(omega, k)
    basis = np.cos(angles) if ftype <= 2 else np.sin(angles)
    amplitude = basis @ h.astype(np.longdouble)
    return w.astype(np.longdouble) * (d.astype(np.longdouble) - amplitude)


def extreme_spread(e):
    """Spread of |e| over its local extremes, relative to the largest |e|."""
    a = np.abs(e)
    peaks = [a[i] for i in range(len(a))
             if (i == 0 or a[i] >= a[i - 1]) and (i == len(a) - 1 or a[i] >= a[i + 1])]
    peaks = np.array(peaks)
    top = peaks.max()
    level = peaks[peaks > 0.5 * top]
    return float((level.max() - level.min()) / top)


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build-remez-bench")
    lib = ctypes.CDLL(os.path.join(build, "bench", "libremez_shim.so"))
    lib.remez_shim_design.restype = ctypes.c_int
    print("%-15s %5s %11s %16s %16s %11s %11s" % ("design", "N", "taps diff", "ours max|E|", "scipy max|E|",
                                                  "ours spread", "scipy spread"))
    for name, n, edges, desired, weight, kind in CASES:
        h = (ctypes.c_double * n)()
        seconds = ctypes.c_double()
        status = lib.remez_shim_design(n, KINDS[kind], len(desired), arr(edges), arr(desired), arr(weight), 1, h,
                              ctypes.byref(seconds))
        ours = np.array(h[:])
        if status != 0:
            print("%-15s %5d  core status %d (not converged)" % (name, n, status))
        f, d, w, ftype = grid(n, edges, desired, weight, kind)
        eo = weighted_error(ours, f, d, w, ftype)
        try:
            theirs = remez(n, edges, desired, weight=weight, type=kind, grid_density=DENSITY, fs=1.0, maxiter=100)
        except ValueError as e:
            print("%-15s %5d %11s %16.10e %16s %11.2e  scipy: %s" % (name, n, "-", float(np.max(np.abs(eo))), "-",
                                                                    extreme_spread(eo), e))
            continue
        if kind != "bandpass":
            theirs = theirs[::-1]
        et = weighted_error(theirs, f, d, w, ftype)
        diff = np.max(np.abs(ours - theirs)) / np.max(np.abs(theirs))
        print("%-15s %5d %11.2e %16.10e %16.10e %11.2e %11.2e" % (
            name, n, diff, float(np.max(np.abs(eo))), float(np.max(np.abs(et))), extreme_spread(eo),
            extreme_spread(et)))


if __name__ == "__main__":
    sys.exit(main())
