#!/usr/bin/python3
"""Side-by-side: orxrecfitcon's bounded Newton optimiser against scipy's
L-BFGS-B with the same bounds and analytic gradient, on the same least-p-norm
objective, start point and p continuation (p = 2, 4, ..., 128 unless a design
names another range; stop when the error changes by < 0.1 %), with
orxrecfit's quasi-Newton designs beside them.

Usage: compare_bounded.py BUILD_DIR
Runs BUILD_DIR/bench/iirp_bounded_bench --export, which designs each case with
both of our optimisers (pole radius R = 1) and writes the samples, parameter
kinds, start point, bounds, p range, our final errors (-2: initialisation
failed, -3: a Hessian refused as poorly conditioned) and median times; then
minimises the same objective with scipy.optimize.minimize(method="L-BFGS-B",
jac=True) and prints a table.  Needs Debian's python3-scipy (run with /usr/bin/python3).
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.optimize import minimize

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_with_scipy import Objective  # noqa: E402  same model as the design core


def scipy_design(case):
    objective = Objective(case)
    bounds = [(None if lo < -1e299 else lo, None if hi > 1e299 else hi)
              for lo, hi in zip(case["lower"], case["upper"])]
    x = np.array(case["x0"])
    p0, p1 = case["p0"], case["p1"]
    previous, p, f = 1e99, p0, 0.0
    while True:
        with np.errstate(all="ignore"):
            result = minimize(objective, x, args=(p,), jac=True, method="L-BFGS-B", bounds=bounds)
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
    bench = os.path.join(sys.argv[1], "bench", "iirp_bounded_bench")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "designs.jsonl")
        subprocess.run([bench, "--export", path], check=True)
        with open(path) as f:
            cases = [json.loads(line) for line in f]
    print("final p-norm error at the last p (pole radius R = 1); processor time of one whole design, median")
    print(f"{'design':<20}{'K+1':>4}{'S':>5}{'orxrecfitcon':>14}{'orxrecfit':>12}{'L-BFGS-B':>12}"
          f"{'con ms':>9}{'rec ms':>9}{'scipy ms':>10}{'con vs scipy':>14}")
    for case in cases:
        times = []
        for _ in range(3):
            start = time.process_time()
            error = scipy_design(case)
            times.append(time.process_time() - start)
        con_ms = case["boundedSeconds"] * 1e3
        rec_ms = case["quasiSeconds"] * 1e3
        scipy_ms = sorted(times)[1] * 1e3
        print(f"{case['name']:<20}{len(case['x0']):>4}{len(case['omega']):>5}{case['bounded']:>14.6g}"
              f"{case['quasi']:>12.6g}{error:>12.6g}{con_ms:>9.2f}{rec_ms:>9.2f}{scipy_ms:>10.1f}"
              f"{scipy_ms / con_ms:>13.1f}x")


if __name__ == "__main__":
    main()
