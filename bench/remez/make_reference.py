#!/usr/bin/python3
"""Regenerates the reference taps that the Remez core's tests compare with.

Designs three filters with an independent equiripple designer
(scipy.signal.remez, Debian package python3-scipy) on its default dense grid
(16 points per cosine term) and writes their specifications and taps to
toolbox/dsp/filterdesign/remez/tests/data/reference_designs.txt.  The tests
rebuild the same grid from the same specification, so the two optima must
agree.  Run with /usr/bin/python3 from the repository root:

    /usr/bin/python3 bench/remez/make_reference.py
"""
import os
import sys

import numpy as np
import scipy
from scipy.signal import remez

from make_peer_designs import design_lines

# name, taps, band edges (cycles/sample), desired, weight, peer band type
DESIGNS = [
    ("lowpass_type1_n51", 51, [0, 0.2, 0.25, 0.5], [1, 0], [1, 1], "bandpass"),
    ("bandpass_type2_n40", 40, [0, 0.1, 0.16, 0.3, 0.36, 0.5], [0, 1, 0], [10, 1, 10], "bandpass"),
    ("differentiator_type3_n31", 31, [0, 0.4], [2 * np.pi], [1], "differentiator"),
]


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = os.path.join(top, "toolbox/dsp/filterdesign/remez/tests/data/reference_designs.txt")
    lines = [
        "# Reference equiripple designs, made by bench/remez/make_reference.py",
        "# with scipy %s (scipy.signal.remez, grid_density=16).  Do not edit." % scipy.__version__,
    ]
    for name, taps, edges, desired, weight, kind in DESIGNS:
        h = remez(taps, edges, desired, weight=weight, type=kind, grid_density=16, fs=1.0, maxiter=100)
        lines += design_lines(name, taps, edges, desired, weight, kind, h)
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", out)


if __name__ == "__main__":
    sys.exit(main())
