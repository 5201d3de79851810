"""Filter designers with scipy.signal's conventions: equiripple FIR design by
the Remez exchange, and least-p-norm IIR design.

The designs run with the GIL released; Ctrl-C raises KeyboardInterrupt at
the next exchange or optimisation step.
"""
import dataclasses
import warnings

import numpy as np

from . import _benchkit
from ._errors import ConvergenceWarning, DesignError

# What a negative design status means, and what to try.
_REMEZ_FAILURES = {
    -1: "a ripple came out NaN or infinite",
    -2: "the ripple shrank from one exchange to the next; try another length or grid_density",
    -3: "more ripple groups than usable band edges",
    -4: "a ripple group has no equation (no grid point or extremal in it)",
    -5: "the initial placement put two extremals on one grid point; try another grid_density",
    -7: "the taps do not reproduce the designed response: the design is too ill-conditioned for double-precision "
        "taps; do not use them",
    -8: "the exchange stopped, but the error somewhere on the grid exceeds the ripple or a forced point is missed "
        "(with more band edges than half the taps the bands are merged into one, which holds none); try another "
        "length or grid_density",
}


@dataclasses.dataclass(frozen=True)
class RemezDesign:
    """An equiripple design (remez_design).

    taps       -- numpy float64 array of numtaps taps, the usual sign
                  convention (a differentiator's response is +j w times the
                  delay term), as scipy.signal.remez gives them
    delta      -- numpy array: the largest weighted error of each ripple
                  group (a band's own deviation is delta[group] / weight)
    status     -- 0 converged; above 0 extremals still moving after 50
                  exchanges (the count that moved last; a ConvergenceWarning
                  was issued).  Negative statuses raise DesignError.
    iterations -- exchanges made, over every start of the design
    """

    taps: np.ndarray
    delta: np.ndarray
    status: int
    iterations: int


def remez_design(numtaps, bands, desired, weight=None, type="bandpass", grid_density=16, fs=1.0, groups=None,
                 lower=None, upper=None):
    """Designs an equiripple linear-phase FIR filter; returns a RemezDesign.

    The arguments of scipy.signal.remez, with its grid (grid_density points
    per cosine term) and its taps:

    numtaps      -- number of taps, 3 to 1000000
    bands        -- band edges [lo, hi, lo, hi, ...] in the units of fs,
                    ascending from 0 to fs/2, with a gap between bands; a
                    band of zero width (lo = hi) is a forced point, a
                    frequency the response meets exactly
    desired      -- one value per band (constant over the band; for a
                    differentiator the slope, desired * f in cycles per
                    sample) or one per band edge (a straight line across
                    the band, a sloped band)
    weight       -- one value per band, above 0 (default all 1); a
                    differentiator's weight is divided by f where the band
                    asks for a response
    type         -- "bandpass" (symmetric taps), "differentiator" or
                    "hilbert" (antisymmetric taps)
    grid_density -- grid points per cosine term, 2 to 1000
    fs           -- sampling frequency, the unit of bands

    and what scipy lacks:

    groups       -- the ripple group of each band, 0, 1, ...: each group
                    gets a ripple of its own (delta has one per group)
    lower, upper -- bounds on the amplitude, one per band or per band edge
                    (straight across the band); -inf / inf for none

    Bad arguments raise ValueError naming the argument and its range; a
    failed design raises DesignError with its (negative) status.
    """
    return _design(numtaps, bands, desired, weight, type, grid_density, fs, groups, lower, upper)


def remez(numtaps, bands, desired, weight=None, type="bandpass", grid_density=16, fs=1.0, groups=None, lower=None,
          upper=None):
    """The taps of remez_design (same arguments), as scipy.signal.remez
    returns them: a numpy float64 array of numtaps values."""
    return _design(numtaps, bands, desired, weight, type, grid_density, fs, groups, lower, upper).taps


def _design(numtaps, bands, desired, weight, type, grid_density, fs, groups, lower, upper):
    """remez_design for both public functions (warnings point at their caller)."""
    taps, delta, status, iterations = _benchkit.remez_design(numtaps, bands, desired, weight, type, grid_density, fs,
                                                             groups, lower, upper)
    if status < 0:
        reason = _REMEZ_FAILURES.get(status, "the design failed")
        raise DesignError(status, f"remez: {numtaps} taps: {reason}")
    if status > 0:
        warnings.warn(f"remez: {numtaps} taps: extremals still moving after 50 exchanges ({status} moved); the taps "
                      f"reproduce the designed response but it is not the optimum", ConvergenceWarning, stacklevel=3)
    return RemezDesign(taps, delta, status, iterations)


def iir_lp(num_order, den_order, bands, desired, weight, p=(2, 128), density=16, max_radius=None, fs=1.0):
    """Designs a least-p-norm IIR filter; returns (sos, error).

    Fits the magnitude of H(z) = gain * numerator / denominator to the
    desired magnitude by minimising the weighted p-norm of the magnitude
    error, p raised from p0 to p1 by doubling.  Without max_radius a
    quasi-Newton optimiser runs and zeros and poles that end outside the
    unit circle are reflected inside (a stable, minimum-phase filter); with
    max_radius a bounded Newton optimiser keeps every pole radius at most
    max_radius and every zero inside the unit circle throughout.

    num_order, den_order -- zeros and poles, 0 to 1000 each
    bands      -- band edges [lo, hi, lo, hi, ...] in the units of fs,
                  rising strictly from 0 to fs/2 (a gap between bands)
    desired    -- one magnitude per band (linear, 0 or more)
    weight     -- one weight per band (0 or more, not all 0)
    p          -- (p0, p1), whole numbers, 1 <= p0 <= p1
    density    -- optimisation samples per root and band, 1 or more
    max_radius -- None, or the largest pole radius, above 0
    fs         -- sampling frequency, the unit of bands

    Each band is sampled at 100 evenly spaced grid points (more when the
    orders need them).  sos is scipy's layout, one row [b0 b1 b2 1 a1 a2]
    per second-order section with the gain folded into the first, so
    scipy.signal.sosfreqz(sos) shows the response; error is the weighted
    p-norm error at p1 on the optimisation samples (at least their largest
    weighted error).  A design that fails or does not converge raises
    DesignError.
    """
    return _benchkit.iir_lp(num_order, den_order, bands, desired, weight, p, density, max_radius, fs)
