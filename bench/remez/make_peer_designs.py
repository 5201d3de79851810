#!/usr/bin/python3
"""Regenerates the peer designs that the equiripple checks of orxequirip use.

Designs, with scipy.signal.remez (Debian package python3-scipy) on its
default dense grid (16 points per cosine term), the hard cases of the
filter-design issue (bands that reach neither 0 nor half the sampling rate,
Hilbert transformers whose optimum ripple is near rounding level) and a
random sweep of ordinary specifications from a fixed seed, and writes their
specifications and taps to
toolbox/dsp/filterdesign/remez/tests/data/peer_designs.txt in the format of
reference_designs.txt.  Specifications that scipy does not converge on are
left out.  Run with /usr/bin/python3 from the repository root:

    /usr/bin/python3 bench/remez/make_peer_designs.py
"""
import os
import sys

import numpy as np
import scipy
from scipy.signal import remez

SEED = 13
SWEEP = 36

# name, taps, band edges (cycles/sample), desired, weight, peer band type
FIXED = [
    ("inside_both_ends_n151", 151, [0.05, 0.2, 0.25, 0.45], [1, 0], [1, 1], "bandpass"),
    ("inside_both_ends_n201", 201, [0.05, 0.1, 0.15, 0.45], [1, 0], [1, 1], "bandpass"),
    ("hilbert_rounding_n275", 275, [0.02, 0.48], [1], [1], "hilbert"),
    ("hilbert_rounding_n301", 301, [0.02, 0.48], [1], [1], "hilbert"),
    ("hilbert_two_band_n225", 225, [0.02, 0.23, 0.27, 0.48], [1, 1], [10, 1], "hilbert"),
    ("hilbert_two_band_n227", 227, [0.02, 0.23, 0.27, 0.48], [1, 1], [10, 1], "hilbert"),
    ("hilbert_two_band_n229", 229, [0.02, 0.23, 0.27, 0.48], [1, 1], [10, 1], "hilbert"),
]


def sweep(rng):
    """Random specifications: multiband filters, Hilbert transformers and
    differentiators of 15 to 160 taps."""
    while True:
        r = rng.random()
        n = int(rng.integers(15, 161))
        if r < 0.7:
            nb = int(rng.integers(2, 5))
            widths = rng.uniform(0.03, 0.1, nb - 1)
            cuts = np.sort(rng.uniform(0.05, 0.45, nb - 1))
            if np.any(np.diff(cuts) < 0.12):
                continue
            edges = [0.0]
            for c, w in zip(cuts, widths):
                edges += [round(c - w / 2, 4), round(c + w / 2, 4)]
            edges.append(0.5)
            if rng.random() < 0.25:
                edges[0] = round(rng.uniform(0.01, 0.05), 4)
            if rng.random() < 0.25:
                edges[-1] = round(rng.uniform(0.45, 0.49), 4)
            desired = [float(x) for x in rng.integers(0, 2, nb)]
            if all(d == desired[0] for d in desired):
                desired[0] = 1 - desired[0]
            if n % 2 == 0 and edges[-1] == 0.5:
                desired[-1] = 0.0  # an even symmetric filter is 0 at half the sampling rate
            weight = [round(float(x), 3) for x in rng.uniform(1, 10, nb)]
            yield n, edges, desired, weight, "bandpass"
        elif r < 0.85:
            lo, hi = round(rng.uniform(0.02, 0.1), 4), round(rng.uniform(0.4, 0.5), 4)
            if n % 2 == 1:
                hi = min(hi, 0.48)
            yield n, [lo, hi], [1.0], [1.0], "hilbert"
        else:
            hi = round(rng.uniform(0.3, 0.5), 4)
            if n % 2 == 1:
                hi = min(hi, 0.45)
            yield n, [0.0, hi], [float(2 * np.pi)], [1.0], "differentiator"


def design_lines(name, taps, edges, desired, weight, kind, h):
    """One design in the reference file format the tests read."""
    return [
        "design %s" % name,
        "taps %d" % taps,
        "differentiator %d" % (kind == "differentiator"),
        "antisymmetric %d" % (kind != "bandpass"),
        "edges " + " ".join("%.17g" % x for x in edges),
        "desired " + " ".join("%.17g" % x for x in desired),
        "weight " + " ".join("%.17g" % x for x in weight),
        "coefficients " + " ".join("%.17g" % c for c in h),
        "end",
    ]


def design(n, edges, desired, weight, kind):
    try:
        return remez(n, edges, desired, weight=weight, type=kind, grid_density=16, fs=1.0, maxiter=100)
    except ValueError:
        return None  # scipy did not converge


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = os.path.join(top, "toolbox/dsp/filterdesign/remez/tests/data/peer_designs.txt")
    lines = [
        "# Peer equiripple designs, made by bench/remez/make_peer_designs.py",
        "# with scipy %s (scipy.signal.remez, grid_density=16, seed %d).  Do not edit." % (scipy.__version__, SEED),
    ]
    designs = [(name, n, e, d, w, k) for name, n, e, d, w, k in FIXED]
    rng = np.random.default_rng(SEED)
    specs = sweep(rng)
    count = 0
    while count < SWEEP:
        n, e, d, w, k = next(specs)
        if design(n, e, d, w, k) is not None:
            count += 1
            designs.append(("sweep%02d_%s_n%d" % (count, k, n), n, e, d, w, k))
    for name, taps, edges, desired, weight, kind in designs:
        h = design(taps, edges, desired, weight, kind)
        if h is None:
            print("scipy does not converge on", name, "- left out")
            continue
        lines += design_lines(name, taps, edges, desired, weight, kind, h)
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", out)


if __name__ == "__main__":
    sys.exit(main())
