#!/usr/bin/python3
"""Design time and agreement of the Remez core against scipy.signal.remez,
side by side in one process.

Loads build*/bench/libremez_shim.so (the core behind one C function) with
ctypes and times it and scipy.signal.remez on the same specifications and the
same grid rule (16 points per cosine term): median CPU time of repeated runs
(the machine is shared), grid building included on both sides.  Prints the
ratio core/scipy (the two alternate design by design), the agreement of the taps (max |difference| / max |tap|)
and the design status.  Targets: ratio <= 0.5 at N = 51, <= 0.25 for
N >= 101.

    /usr/bin/python3 bench/remez/compare_peers.py [BUILD_DIR]

BUILD_DIR defaults to build-remez-bench; configure it with -DBENCHKIT_BENCH=ON
-DCMAKE_BUILD_TYPE=Release.
"""
import ctypes
import os
import statistics
import sys
import time

import numpy as np
from scipy.signal import remez

REPEATS = 21
KINDS = {"bandpass": 0, "hilbert": 1, "differentiator": 2}
# name, taps, edges (cycles/sample), desired, weight, kind
CASES = [("lowpass", n, [0, 0.2, 0.21, 0.5], [1, 0], [1, 1], "bandpass") for n in (51, 101, 201, 401)] + [
    ("bandpass", 101, [0, 0.1, 0.15, 0.3, 0.35, 0.5], [0, 1, 0], [10, 1, 10], "bandpass"),
    ("bandpass", 201, [0, 0.1, 0.12, 0.3, 0.32, 0.5], [0, 1, 0], [10, 1, 10], "bandpass"),
    ("hilbert", 101, [0.05, 0.45], [1], [1], "hilbert"),
    ("differentiator", 100, [0, 0.45], [2 * np.pi], [1], "differentiator"),
]


def arr(values):
    return (ctypes.c_double * len(values))(*values)


def side_by_side(lib, n, edges, desired, weight, kind):
    """Taps, median CPU ms and status of the core, and taps and median CPU
    ms of the peer.  The two designs alternate, so that a change in the
    machine's load between them touches both sides alike."""
    h = (ctypes.c_double * n)()
    seconds = ctypes.c_double()
    args = (n, KINDS[kind], len(desired), arr(edges), arr(desired), arr(weight))

    def core():
        status = lib.remez_shim_design(*args, 1, h, ctypes.byref(seconds))
        return status, seconds.value

    def design():
        return remez(n, edges, desired, weight=weight, type=kind, grid_density=16, fs=1.0, maxiter=100)

    core()  # warm up both
    hp = design()
    ours, theirs = [], []
    status = 0
    for _ in range(REPEATS):
        status, t = core()
        ours.append(t)
        t0 = time.process_time()
        design()
        theirs.append(time.process_time() - t0)
    if kind != "bandpass":
        hp = hp[::-1]  # the peer writes antisymmetric taps time-reversed
    return (np.array(h[:]), statistics.median(ours) * 1e3, status, hp, statistics.median(theirs) * 1e3)


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build-remez-bench")
    lib = ctypes.CDLL(os.path.join(build, "bench", "libremez_shim.so"))
    lib.remez_shim_design.restype = ctypes.c_int
    print("median CPU ms of %d designs, grid density 16, grid building included" % REPEATS)
    print("%-15s %5s %10s %10s %8s %8s %12s %7s" % ("design", "N", "core", "scipy", "ratio", "target",
                                                    "agreement", "status"))
    worst = 0.0
    for name, n, edges, desired, weight, kind in CASES:
        h, t_ours, status, hp, t_peer = side_by_side(lib, n, edges, desired, weight, kind)
        ratio = t_ours / t_peer
        target = 0.5 if n < 101 else 0.25
        agree = np.max(np.abs(h - hp)) / np.max(np.abs(hp))
        worst = max(worst, ratio / target)
        print("%-15s %5d %10.3f %10.3f %8.3f %8.2f %12.2e %7d" % (name, n, t_ours, t_peer, ratio, target, agree,
                                                              status))
    print("all within target" if worst <= 1 else "OVER TARGET (worst %.2fx the target)" % worst)


if __name__ == "__main__":
    sys.exit(main())
