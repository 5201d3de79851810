#!/usr/bin/python3
"""Side-by-side: orxrecfit's quasi-Newton optimiser against scipy's general
BFGS minimiser on the same least-p-norm objective, start point and p
continuation (p = 2, 4, ..., 128; stop when the error changes by < 0.1 %).

Usage: compare_with_scipy.py BUILD_DIR
Runs BUILD_DIR/bench/iirp_design_bench --export, which designs each case with
our core and writes the samples, parameter kinds, start point, our final
error and our median time; then minimises the same objective with
scipy.optimize.minimize(method="BFGS", jac=True) and prints a table.
Needs Debian's python3-scipy (run with /usr/bin/python3).
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.optimize import minimize

PAIR_COSINE, PAIR_RADIUS, REAL_ROOT = 0, 1, 2
FLOOR_D = 2.2204e-16


def factors(kinds, first, last):
    """(index, is_pair) of each factor in parameters [first, last)."""
    i = first
    while i < last:
        if kinds[i] == PAIR_COSINE and i + 1 < last:
            yield i, True
            i += 2
        else:
            yield i, False
            i += 1


class Objective:
    """Weighted p-norm of the magnitude error and its gradient, vectorised
    over the samples; the same model as the design core."""

    def __init__(self, case):
        self.nb, self.na = case["nb"], case["na"]
        self.kinds = [int(k) for k in case["kinds"]]
        w = np.array(case["omega"])
        self.c1, self.c2 = np.cos(w), np.cos(2 * w)
        self.A = np.array(case["desired"])
        self.W = np.array(case["weight"])
        K = self.nb + self.na
        self.num = list(factors(self.kinds, 1, self.nb + 1))
        self.den = list(factors(self.kinds, self.nb + 1, K + 1))

    def _D(self, x, i, pair):
        c1, c2 = self.c1, self.c2
        if pair:
            g, r = x[i], x[i + 1]
            r2 = r * r
            return ((4 * g * g * r2 + 1) + r2 * r2) - 4 * g * r * (r2 + 1) * c1 + 2 * r2 * c2
        rho = x[i]
        return (rho * rho + 1) - 2 * rho * c1

    def __call__(self, x, p):
        num = np.ones_like(self.c1)
        den = np.ones_like(self.c1)
        Ds = []
        for side, prod in ((self.num, num), (self.den, den)):
            for i, pair in side:
                D = self._D(x, i, pair)
                Ds.append(D)
                prod *= np.where(D < 0, FLOOR_D, D)
        base = np.sqrt(num / den)
        mag = base * x[0]
        diff = mag - self.A
        sigma = np.where(diff >= 0, 1.0, -1.0)
        e = self.W * np.abs(diff)
        emax = e.max()
        if not emax > 0:
            return emax, np.zeros_like(x)
        u = e / emax
        up1 = u ** (p - 1)
        total = np.sum(up1 * u)
        value = total ** (1.0 / p) * emax
        swmag = sigma * self.W * mag
        grad = np.empty_like(x)
        grad[0] = np.sum(up1 * sigma * self.W * base)
        k = 0
        for sign, side in ((1.0, self.num), (-1.0, self.den)):
            for i, pair in side:
                D = Ds[k]
                k += 1
                c1, c2 = self.c1, self.c2
                if pair:
                    g, r = x[i], x[i + 1]
                    r2 = r * r
                    s = sign * swmag / D
                    grad[i] = np.sum(up1 * s * (4 * g * r2 - 2 * r * (1 + r2) * c1))
                    grad[i + 1] = np.sum(up1 * s * 2 * (2 * g * g * r + r2 * r - g * (1 + 3 * r2) * c1 + r * c2))
                else:
                    rho = x[i]
                    grad[i] = np.sum(up1 * sign * swmag * (rho - c1) / D)
        grad *= total ** (1.0 / p - 1.0)
        return value, grad


def scipy_design(case):
    objective = Objective(case)
    x = np.array(case["x0"])
    p0, p1 = case["p0"], case["p1"]
    previous, p, f = 1e99, p0, 0.0
    while True:
        # The model divides by |factor|^2, which is 0 when a trial point puts
        # a root exactly on a sample; our optimiser meets the same NaN.
        with np.errstate(all="ignore"):
            result = minimize(objective, x, args=(p,), jac=True, method="BFGS")
        x = result.x
        f = objective(x, p)[0]
        settled = abs(f - previous) / f < 0.001
        previous = f
        if settled or p >= p1:
            break
        p = min(2 * p, p1)
    return f


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    bench = os.path.join(sys.argv[1], "bench", "iirp_design_bench")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "designs.jsonl")
        subprocess.run([bench, "--export", path], check=True)
        with open(path) as f:
            cases = [json.loads(line) for line in f]
    print(f"{'design':<14}{'K+1':>4}{'S':>5}  {'orxrecfit error':>16}{'scipy error':>14}"
          f"{'orxrecfit ms':>14}{'scipy ms':>11}{'speed-up':>10}")
    print("(final p-norm error at p = 128; processor time of one whole design, median of runs)")
    for case in cases:
        times = []
        for _ in range(3):
            start = time.process_time()
            error = scipy_design(case)
            times.append(time.process_time() - start)
        ours_ms = case["seconds"] * 1e3
        theirs_ms = sorted(times)[1] * 1e3
        print(f"{case['name']:<14}{len(case['x0']):>4}{len(case['omega']):>5}  {case['lpError']:>16.6g}"
              f"{error:>14.6g}{ours_ms:>14.2f}{theirs_ms:>11.1f}{theirs_ms / ours_ms:>9.1f}x")


if __name__ == "__main__":
    main()
