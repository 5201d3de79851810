#!/usr/bin/python3
"""Regenerates the peer taps that the tests of the user-level designer
firequiripple.orv compare with.

Designs Hilbert transformers and differentiators of odd and even length and
a weighted multiband filter with scipy.signal.remez (Debian package
python3-scipy, grid_density=16) and writes them, in scipy's own tap order and
sign (the published convention the designer follows), to
toolbox/dsp/filterdesign/scripts/tests/data/designer_reference.txt.  Run
with /usr/bin/python3 from the repository root:

    /usr/bin/python3 bench/remez/make_designer_reference.py
"""
import os
import sys

import numpy as np
import scipy
from scipy.signal import remez

# name, taps, band edges (cycles/sample), desired, weight, peer band type
DESIGNS = [
    ("hilbert_odd_n31", 31, [0.05, 0.45], [1], [1], "hilbert"),
    ("hilbert_even_n32", 32, [0.05, 0.5], [1], [1], "hilbert"),
    ("differentiator_odd_n31", 31, [0, 0.45], [2 * np.pi], [1], "differentiator"),
    ("differentiator_even_n32", 32, [0, 0.5], [2 * np.pi], [1], "differentiator"),
    ("bandstop_weighted_n41", 41, [0, 0.1, 0.15, 0.3, 0.35, 0.5], [1, 0, 1], [1, 10, 2], "bandpass"),
    ("lowpass_even_n40", 40, [0, 0.2, 0.25, 0.5], [1, 0], [1, 5], "bandpass"),
    # Bands a whole number of grid steps wide (step 1/320), where rounding
    # in the repeated addition of the step decides each band's last points.
    ("lowpass_odd_n19_whole_steps", 19, [0, 0.1, 0.15, 0.5], [1, 0], [1, 1], "bandpass"),
]


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    out = os.path.join(top, "toolbox/dsp/filterdesign/scripts/tests/data/designer_reference.txt")
    lines = [
        "# Peer taps for firequiripple.orv, made by bench/remez/make_designer_reference.py",
        "# with scipy %s (scipy.signal.remez, grid_density=16), scipy's tap order and sign.  Do not edit."
        % scipy.__version__,
    ]
    for name, taps, edges, desired, weight, kind in DESIGNS:
        h = remez(taps, edges, desired, weight=weight, type=kind, grid_density=16, fs=1.0, maxiter=100)
        lines.append("design %s" % name)
        lines.append("taps %d" % taps)
        lines.append("kind %s" % kind)
        lines.append("edges " + " ".join("%.17g" % x for x in edges))
        lines.append("desired " + " ".join("%.17g" % x for x in desired))
        lines.append("weight " + " ".join("%.17g" % x for x in weight))
        lines.append("coefficients " + " ".join("%.17g" % c for c in h))
        lines.append("end")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote", out)


if __name__ == "__main__":
    sys.exit(main())
