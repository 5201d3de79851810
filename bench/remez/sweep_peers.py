#!/usr/bin/python3
"""Status honesty of the Remez core against scipy.signal.remez over random
multiband specifications.

Designs COUNT random two- and three-band specifications (fixed SEED, 4 to
MAX_TAPS taps, symmetric taps) with the core (through remez_shim) and with
scipy on the same grid rule, measures both sets of taps on that grid and
sorts each design into one line of a table:

  ok                         status 0, error within scipy's (plus rounding)
  status 0, peer fails       status 0 where scipy raises or gives NaN taps
  status 0 but worse         status 0 with a larger error than scipy's: a
                             wrong answer reported as success
  status S, peer fails too   non-zero status where scipy's taps are no
                             better (or scipy raises)
  status S, peer clean       non-zero status on a design scipy finishes

"Rounding" is 16 eps (N + sum |h|) times the largest weight, for each set of
taps.  Exits 1 when a design lands on "status 0 but worse".

    /usr/bin/python3 bench/remez/sweep_peers.py [--build DIR] [--seed SEED]
        [--count COUNT] [--max-taps MAX_TAPS] [--verbose]
"""
import argparse
import ctypes
import os
import random
import sys

import numpy as np
from scipy.signal import remez

from agreement_reference import grid, weighted_error
from compare_peers import arr

EPS = np.finfo(float).eps


def grid_error(h, edges, desired, weight):
    """Largest weighted error on the classic grid; infinite for taps that
    are not all finite."""
    if not np.all(np.isfinite(h)):
        return np.inf
    f, d, w, ftype = grid(len(h), edges, desired, weight, "bandpass")
    return float(np.max(np.abs(weighted_error(h, f, d, w, ftype))))


def random_spec(rng, max_taps):
    while True:
        n = rng.randint(4, max_taps)
        bands = rng.randint(2, 3)
        edges = sorted(rng.uniform(0, 0.5) for _ in range(2 * bands))
        if rng.random() < 0.4:
            edges[0] = 0.0
        if rng.random() < 0.4:
            edges[-1] = 0.5
        if any(edges[i + 1] - edges[i] <= 0.03 for i in range(len(edges) - 1)):
            continue
        desired = [float(rng.choice([0, 1])) for _ in range(bands)]
        if len(set(desired)) == 1:
            desired[0] = 1 - desired[0]
        if n % 2 == 0 and edges[-1] == 0.5 and desired[-1] != 0:
            continue  # even symmetric taps cannot have gain at 0.5
        weight = [float(rng.choice([1, 1, 2, 10])) for _ in range(bands)]
        return n, edges, desired, weight


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(top, "build-remez-bench"))
    parser.add_argument("--seed", type=int, default=3)
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--max-taps", type=int, default=70)
    parser.add_argument("--verbose", action="store_true", help="print every design that is not ok")
    args = parser.parse_args()
    if args.count < 1 or args.max_taps < 4:
        parser.error("--count must be at least 1 and --max-taps at least 4")

    lib = ctypes.CDLL(os.path.join(args.build, "bench", "libremez_shim.so"))
    lib.remez_shim_design.restype = ctypes.c_int
    rng = random.Random(args.seed)
    table = {}
    for _ in range(args.count):
        n, edges, desired, weight = random_spec(rng, args.max_taps)
        h = (ctypes.c_double * n)()
        seconds = ctypes.c_double()
        status = lib.remez_shim_design(n, 0, len(desired), arr(edges), arr(desired), arr(weight), 1, h,
                                       ctypes.byref(seconds))
        ours = np.array(h[:])
        ours_error = grid_error(ours, edges, desired, weight)
        slack = 16 * EPS * (n + np.sum(np.abs(ours))) * max(weight)
        try:
            theirs = remez(n, edges, desired, weight=weight, fs=1.0, grid_density=16)
            peer_error = grid_error(theirs, edges, desired, weight)
            slack += 16 * EPS * (n + np.sum(np.abs(theirs))) * max(weight)
        except Exception:  # scipy raises when it does not converge
            peer_error = None
        if peer_error is not None and not np.isfinite(peer_error):
            peer_error = None  # NaN taps
        better_or_equal = peer_error is not None and ours_error <= peer_error * (1 + 1e-6) + slack
        if peer_error is None:
            line = "status 0, peer fails" if status == 0 else "status %d, peer fails too" % status
        elif status == 0:
            line = "ok" if better_or_equal else "status 0 but worse"
        else:
            line = "status %d, peer fails too" % status if better_or_equal else "status %d, peer clean" % status
        table[line] = table.get(line, 0) + 1
        if args.verbose and line != "ok":
            print("%-28s N=%d edges=%s desired=%s weight=%s ours=%.6g peer=%s" %
                  (line, n, [round(e, 4) for e in edges], desired, weight, ours_error,
                   "raised" if peer_error is None else "%.6g" % peer_error))
    print("%d designs, seed %d, 4 to %d taps" % (args.count, args.seed, args.max_taps))
    for line in sorted(table):
        print("  %-28s %5d" % (line, table[line]))
    return 1 if table.get("status 0 but worse", 0) else 0


if __name__ == "__main__":
    sys.exit(main())
