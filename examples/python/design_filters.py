#!/usr/bin/python3
"""Designs an equiripple FIR lowpass and a least-p-norm IIR lowpass with
benchkit.filters, prints what they reach and, when matplotlib is installed,
plots both magnitude responses over the pass-band and stop-band limits.

    PYTHONPATH=build/python /usr/bin/python3 examples/python/design_filters.py [PLOT.png]

With PLOT.png the plot is written there, otherwise shown in a window.
"""
import sys

import numpy as np
import scipy.signal

from benchkit import filters

FS = 48000.0
PASS_EDGE, STOP_EDGE = 9600.0, 12000.0  # Hz


def main():
    fir = filters.remez_design(63, [0, PASS_EDGE, STOP_EDGE, FS / 2], [1, 0], [1, 10], fs=FS)
    print(f"FIR: 63 taps, pass-band ripple {fir.delta[0]:.5f}, stop band {20 * np.log10(fir.delta[0] / 10):.1f} dB, "
          f"{fir.iterations} exchanges")
    sos, error = filters.iir_lp(6, 6, [0, PASS_EDGE, STOP_EDGE, FS / 2], [1, 0], [1, 10], max_radius=0.95, fs=FS)
    print(f"IIR: 6 zeros and 6 poles in {len(sos)} sections, weighted p-norm error {error:.5f}, "
          f"largest pole radius {max(np.abs(np.roots([1, *row[4:]])).max() for row in sos):.3f}")

    f = np.linspace(0, FS / 2, 2048)
    _, h_fir = scipy.signal.freqz(fir.taps, worN=f, fs=FS)
    _, h_iir = scipy.signal.sosfreqz(sos, worN=f, fs=FS)
    try:
        import matplotlib
    except ImportError:
        print("matplotlib is not installed: no plot")
        return 0
    if len(sys.argv) > 1:
        matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, ax = plt.subplots(figsize=(8, 4.5))
    for h, label in ((h_fir, "FIR, 63 taps (remez)"), (h_iir, "IIR, 6/6, poles within 0.95 (iir_lp)")):
        ax.plot(f / 1000, 20 * np.log10(np.maximum(np.abs(h), 1e-8)), label=label)
    ax.axvspan(0, PASS_EDGE / 1000, color="tab:green", alpha=0.1, label="pass band")
    ax.axvspan(STOP_EDGE / 1000, FS / 2000, color="tab:orange", alpha=0.1, label="stop band")
    ax.set(xlabel="frequency (kHz)", ylabel="magnitude (dB)", ylim=(-100, 5),
           title="Lowpass to 9.6 kHz, stop band from 12 kHz, sampled at 48 kHz")
    ax.grid(True, alpha=0.3)
    ax.legend(loc="lower left")
    if len(sys.argv) > 1:
        fig.savefig(sys.argv[1], dpi=100)
        print(f"Plot written to {sys.argv[1]}")
    else:
        plt.show()
    return 0


if __name__ == "__main__":
    sys.exit(main())
