#!/usr/bin/python3
"""Best elliptic designs for the constrained IIR tests: for each case, the
smallest largest weighted magnitude error on the test grid that an elliptic
filter of the same order and pass-band edges reaches, over its pass-band
ripple, stop-band attenuation and gain.  Writes elliptic_reference.txt
(name, order, error) beside this script.  Needs python3-scipy; the tests
only read the text file.
"""
import os

import numpy as np
from scipy import optimize, signal


def grid(bands, points):
    f, d = [], []
    for lo, hi, value in bands:
        f += list(np.linspace(lo, hi, points))
        d += [value] * points
    return np.array(f), np.array(d)


def best_error(order, wp, btype, f, d):
    def error(params):
        rp, rs = np.exp(params[0]), params[1]
        if rs <= rp or rs > 200:
            return 10.0
        b, a = signal.ellip(order, rp, rs, wp, btype=btype)
        _, h = signal.freqz(b, a, worN=np.pi * f)
        m = np.abs(h)
        gain = optimize.minimize_scalar(lambda c: np.max(np.abs(c * m - d)), bounds=(0.5, 2.0),
                                        method="bounded", options={"xatol": 1e-12})
        return gain.fun

    best = 10.0
    for rp0 in (0.01, 0.1, 0.5):
        for rs0 in (20.0, 40.0, 60.0):
            r = optimize.minimize(error, [np.log(rp0), rs0], method="Nelder-Mead",
                                  options={"xatol": 1e-10, "fatol": 1e-13, "maxiter": 4000})
            best = min(best, r.fun)
    return best


def main():
    cases = [
        ("lowpass4_4", 4, 0.4, "lowpass", [(0.0, 0.4, 1.0), (0.5, 1.0, 0.0)], 60),
        ("lowpass6_6", 6, 0.4, "lowpass", [(0.0, 0.4, 1.0), (0.5, 1.0, 0.0)], 60),
        ("bandpass8_8", 4, [0.3, 0.5], "bandpass", [(0.0, 0.2, 0.0), (0.3, 0.5, 1.0), (0.6, 1.0, 0.0)], 50),
    ]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "elliptic_reference.txt")
    with open(path, "w") as out:
        out.write("# case  largest weighted error of the best elliptic design on the test grid\n")
        for name, order, wp, btype, bands, points in cases:
            f, d = grid(bands, points)
            out.write(f"{name} {best_error(order, wp, btype, f, d):.9g}\n")


if __name__ == "__main__":
    main()
