#!/usr/bin/python3
"""Side-by-side design time and agreement of orxequirip with two peers.

Runs build*/bench/remez_bench (orxequirip and liquid-dsp's designer in one
process, Google Benchmark, median of repetitions), times scipy.signal.remez
in this process on the same lowpass specifications (median of repeated
runs), and prints the table of ratios.  Then prints the agreement of the
taps: scipy builds the same classic grid (16 points per cosine term), so its
taps must match to 1e-6 of the largest tap; liquid-dsp uses a grid of its
own and single precision, so its difference is shown for information.

    /usr/bin/python3 bench/remez/compare_peers.py [BUILD_DIR]

BUILD_DIR defaults to build-remez-bench; configure it with -DBENCHKIT_BENCH=ON.
"""
import json
import os
import statistics
import subprocess
import sys
import time

from scipy.signal import remez

TAPS = [51, 101, 201, 401]
EDGES = [0, 0.2, 0.21, 0.5]
REPEATS = 15


def scipy_medians():
    medians = {}
    for n in TAPS:
        remez(n, EDGES, [1, 0], grid_density=16, fs=1.0, maxiter=100)  # warm up
        times = []
        for _ in range(REPEATS):
            t0 = time.process_time()
            remez(n, EDGES, [1, 0], grid_density=16, fs=1.0, maxiter=100)
            times.append(time.process_time() - t0)
        medians[n] = statistics.median(times) * 1e3
    return medians


def bench_medians(build):
    exe = os.path.join(build, "bench", "remez_bench")
    out = subprocess.run([exe, "--benchmark_format=json", "--benchmark_repetitions=%d" % REPEATS,
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True,
                         env=dict(os.environ, ORVANA_PATH=os.path.join(build, "lib"))).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name, n = b["run_name"].split("/")
        scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
        medians[(name, int(n))] = b["cpu_time"] * scale
    return medians


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build-remez-bench")
    ours = bench_medians(build)
    sp = scipy_medians()
    print("lowpass, edges %s cycles/sample, grid density 16; median CPU ms of %d runs (CPU time: the machine is shared)" % (EDGES[1:3], REPEATS))
    print("%5s %10s %10s %10s %10s %10s %12s %12s" % ("N", "core", "module", "liquid", "scipy",
                                                    "faster", "module/fast", "core/fast"))
    for n in TAPS:
        core = ours[("BM_EquiripCore", n)]
        mod = ours[("BM_Orxequirip", n)]
        liq = ours[("BM_LiquidFirdespm", n)]
        fastest = min(liq, sp[n])
        print("%5d %10.3f %10.3f %10.3f %10.3f %10s %12.2f %12.2f" % (
            n, core, mod, liq, sp[n], "liquid" if liq < sp[n] else "scipy", mod / fastest, core / fastest))
    agreement(build)


def agreement(build):
    import numpy as np
    exe = os.path.join(build, "bench", "remez_agreement")
    data = json.loads(subprocess.run([exe], check=True, capture_output=True, text=True).stdout)
    print()
    print("agreement with the Remez core (max |tap difference| / max |tap|)")
    print("%5s %8s %6s %14s %14s %14s" % ("N", "status", "iters", "ripple", "vs scipy", "vs liquid"))
    for n in TAPS:
        d = data[str(n)]
        ours = np.array(d["ours"])
        sp = remez(n, EDGES, [1, 0], grid_density=16, fs=1.0, maxiter=100)
        largest = np.max(np.abs(ours))
        print("%5d %8d %6d %14.6e %14.3e %14.3e" % (n, d["status"], d["iterations"], d["ripple"],
                                                   np.max(np.abs(ours - sp)) / largest,
                                                   np.max(np.abs(ours - np.array(d["liquid"]))) / largest))


if __name__ == "__main__":
    sys.exit(main())
