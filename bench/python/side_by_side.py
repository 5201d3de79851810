#!/usr/bin/python3
"""benchkit against what it wraps and what it replaces, side by side in one
process, with the ratios and their targets:

- a 32K-word block read through benchkit.Transport against the same read
  through the C API (quell_read_block on libquellink.so through ctypes,
  into a buffer allocated once), on the same open transport: at most 1.2x;
- benchkit.filters.remez against scipy.signal.remez on the same
  specifications at 101 and 201 taps: at most 0.4x.  Where the build has
  bench/libremez_shim.so (the core behind one C function, grid included),
  the core's own time shows what the binding adds.

The two sides alternate run by run, so that a change in the machine's load
touches both alike; medians of many runs.  Times are wall-clock for the
read (it waits on nothing) and CPU time for the designs.

    /usr/bin/python3 bench/python/side_by_side.py [BUILD_DIR]

BUILD_DIR (default build-bench) is a Release build with the package, e.g.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBENCHKIT_BENCH=ON.
"""
import ctypes
import os
import statistics
import sys
import time

import numpy as np

READ_WORDS = 0x8000
READ_REPEATS = 201
DESIGN_REPEATS = 101
READ_TARGET = 1.2
DESIGN_TARGET = 0.4
# name, taps, edges (cycles per sample), desired, weight, type
DESIGNS = [
    ("lowpass", 101, [0, 0.2, 0.21, 0.5], [1, 0], [1, 1], "bandpass"),
    ("lowpass", 201, [0, 0.2, 0.21, 0.5], [1, 0], [1, 1], "bandpass"),
    ("bandpass", 101, [0, 0.1, 0.15, 0.3, 0.35, 0.5], [0, 1, 0], [10, 1, 10], "bandpass"),
    ("bandpass", 201, [0, 0.1, 0.12, 0.3, 0.32, 0.5], [0, 1, 0], [10, 1, 10], "bandpass"),
    ("hilbert", 101, [0.05, 0.45], [1], [1], "hilbert"),
]
SHIM_KINDS = {"bandpass": 0, "hilbert": 1, "differentiator": 2}


def alternate(ours, theirs, repeats, clock):
    """Median seconds of ours() and theirs(), run in turns after one warm-up each."""
    ours(), theirs()
    mine, peer = [], []
    for _ in range(repeats):
        for run, times in ((ours, mine), (theirs, peer)):
            start = clock()
            run()
            times.append(clock() - start)
    return statistics.median(mine), statistics.median(peer)


def block_read(build, benchkit):
    quellink = ctypes.CDLL(os.path.join(build, "lib", "libquellink.so"))
    quellink.quell_read_block.argtypes = [ctypes.c_uint16, ctypes.c_uint16, ctypes.POINTER(ctypes.c_uint16)]
    buffer = (ctypes.c_uint16 * READ_WORDS)()
    with benchkit.Transport() as transport:
        transport.write(0, np.arange(READ_WORDS, dtype=np.uint16))

        def through_c():
            if quellink.quell_read_block(0, READ_WORDS, buffer) != 0:
                raise RuntimeError("quell_read_block failed")

        ours, theirs = alternate(lambda: transport.read(0, READ_WORDS), through_c, READ_REPEATS, time.perf_counter)
        same = np.array_equal(transport.read(0, READ_WORDS), np.frombuffer(buffer, dtype=np.uint16))
    return ours, theirs, same


def core_alone(build):
    """Median CPU seconds of the core alone (bench/libremez_shim.so), or None
    when the build has no shim."""
    path = os.path.join(build, "bench", "libremez_shim.so")
    if not os.path.exists(path):
        return None
    shim = ctypes.CDLL(path)

    def seconds(taps, edges, desired, weight, kind):
        array = lambda values: (ctypes.c_double * len(values))(*values)
        h, median = (ctypes.c_double * taps)(), ctypes.c_double()
        shim.remez_shim_design(taps, SHIM_KINDS[kind], len(desired), array(edges), array(desired), array(weight),
                               DESIGN_REPEATS, h, ctypes.byref(median))
        return median.value

    return seconds


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "build-bench"))
    sys.path.insert(0, os.path.join(build, "python"))
    import benchkit
    import scipy.signal
    from benchkit import filters

    worst = 0.0
    ours, theirs, same = block_read(build, benchkit)
    ratio = ours / theirs
    worst = max(worst, ratio / READ_TARGET)
    print(f"{READ_WORDS}-word block read, median of {READ_REPEATS}: benchkit.Transport {ours * 1e6:.1f} us, "
          f"C API {theirs * 1e6:.1f} us, ratio {ratio:.3f} (target {READ_TARGET}), same words: {same}")

    shim = core_alone(build)
    print(f"\nremez against scipy.signal.remez, median CPU ms of {DESIGN_REPEATS}, grid density 16")
    print("%-10s %5s %10s %10s %8s %8s %12s %10s" % ("design", "N", "benchkit", "scipy", "ratio", "target",
                                                     "agreement", "core alone"))
    for name, taps, edges, desired, weight, kind in DESIGNS:
        def ours_design():
            return filters.remez(taps, edges, desired, weight, type=kind)

        def scipy_design():
            return scipy.signal.remez(taps, edges, desired, weight=weight, type=kind, maxiter=100)

        mine, peer = alternate(ours_design, scipy_design, DESIGN_REPEATS, time.process_time)
        reference = scipy_design()
        agreement = np.max(np.abs(ours_design() - reference)) / np.max(np.abs(reference))
        worst = max(worst, mine / peer / DESIGN_TARGET)
        core = "%10.3f" % (shim(taps, edges, desired, weight, kind) * 1e3) if shim else "%10s" % "-"
        print("%-10s %5d %10.3f %10.3f %8.3f %8.2f %12.2e %s" % (name, taps, mine * 1e3, peer * 1e3, mine / peer,
                                                                 DESIGN_TARGET, agreement, core))
    print("\nall within target" if worst <= 1 else f"\nOVER TARGET (worst {worst:.2f}x its target)")
    return 0 if worst <= 1 else 1


if __name__ == "__main__":
    sys.exit(main())
