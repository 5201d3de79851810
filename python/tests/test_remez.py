"""benchkit.filters.remez against scipy.signal.remez (Debian's python3-scipy)
on a table of designs, the features scipy lacks (ripple groups, forced
points, bounds, sloped bands) checked on the response itself, and the
refusals of bad specifications."""
import math

import numpy as np
import pytest
import scipy.signal

import benchkit
from benchkit import filters

TWO_PI = 2 * math.pi

# name: numtaps, bands, desired, weight, type, fs, grid_density
PEER_CASES = {
    "lowpass_odd": (51, [0, 0.2, 0.25, 0.5], [1, 0], [1, 1], "bandpass", 1.0, 16),
    "lowpass_even": (50, [0, 0.2, 0.25, 0.5], [1, 0], [1, 1], "bandpass", 1.0, 16),
    "lowpass_weighted": (101, [0, 0.15, 0.18, 0.5], [1, 0], [1, 10], "bandpass", 1.0, 16),
    "highpass": (41, [0, 0.2, 0.27, 0.5], [0, 1], [1, 1], "bandpass", 1.0, 16),
    "bandpass_101": (101, [0, 0.1, 0.15, 0.3, 0.35, 0.5], [0, 1, 0], [10, 1, 10], "bandpass", 1.0, 16),
    "bandpass_201": (201, [0, 0.1, 0.12, 0.3, 0.32, 0.5], [0, 1, 0], [10, 1, 10], "bandpass", 1.0, 16),
    "bandstop_even": (60, [0, 0.1, 0.15, 0.3, 0.35, 0.5], [1, 0, 1], [1, 2, 1], "bandpass", 1.0, 16),
    "five_bands": (91, [0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35, 0.4, 0.5], [0, 1, 0, 1, 0], [1] * 5, "bandpass",
                   1.0, 16),
    "in_hertz": (73, [0, 6000, 8000, 24000], [1, 0], [1, 5], "bandpass", 48000.0, 16),
    "grid_density_24": (51, [0, 0.2, 0.25, 0.5], [1, 0], [1, 1], "bandpass", 1.0, 24),
    "hilbert_odd": (41, [0.05, 0.45], [1], [1], "hilbert", 1.0, 16),
    "hilbert_even": (40, [0.05, 0.5], [1], [1], "hilbert", 1.0, 16),
    "differentiator_odd": (31, [0, 0.4], [TWO_PI], [1], "differentiator", 1.0, 16),
    "differentiator_even": (100, [0, 0.45], [TWO_PI], [1], "differentiator", 1.0, 16),
    # Slopes below 1e-4 keep their weight (not divided by f), as the classic program.
    "differentiator_flat_slope": (50, [0, 0.45], [5e-5], [1], "differentiator", 1.0, 16),
}


@pytest.mark.parametrize("case", PEER_CASES.values(), ids=PEER_CASES.keys())
def test_taps_agree_with_scipy(case):
    numtaps, bands, desired, weight, kind, fs, density = case
    ours = filters.remez(numtaps, bands, desired, weight, type=kind, grid_density=density, fs=fs)
    theirs = scipy.signal.remez(numtaps, bands, desired, weight=weight, type=kind, grid_density=density, fs=fs,
                                maxiter=100)
    assert ours.dtype == np.float64 and ours.shape == (numtaps,)
    assert np.max(np.abs(ours - theirs)) <= 1e-8 * np.max(np.abs(theirs))


def amplitude(taps, f):
    """Zero-phase amplitude of linear-phase taps at f (cycles per sample), in
    the usual sign convention (+j A for antisymmetric taps)."""
    n = len(taps)
    k = np.arange(n) - (n - 1) / 2
    w = TWO_PI * np.asarray(f)[:, None]
    if np.allclose(taps, taps[::-1]):
        return np.cos(k * w) @ taps
    return -np.sin(k * w) @ taps


def grid_points(numtaps, lo, hi, density=16):
    """The design grid's points in [lo, hi] of a symmetric odd-length filter:
    steps of 0.5 / (density * M) from lo, by repeated addition, and hi."""
    step = 0.5 / (density * ((numtaps + 1) // 2))
    points, f = [], lo
    while f + step <= hi:
        points.append(f)
        f += step
    return np.array(points + [hi])


def test_ripple_groups_each_keep_their_own_ripple():
    bands, weight = [0, 0.2, 0.25, 0.5], [1, 1]
    design = filters.remez_design(51, bands, [1, 0], weight, groups=[0, 1])
    single = filters.remez_design(51, bands, [1, 0], weight)
    assert design.status == 0 and design.delta.shape == (2,) and single.delta.shape == (1,)
    passband = np.max(np.abs(amplitude(design.taps, grid_points(51, 0, 0.2)) - 1))
    stopband = np.max(np.abs(amplitude(design.taps, grid_points(51, 0.25, 0.5))))
    assert passband == pytest.approx(design.delta[0], rel=1e-6)
    assert stopband == pytest.approx(design.delta[1], rel=1e-6)
    assert not np.allclose(design.delta, single.delta[0], rtol=1e-2)


@pytest.mark.parametrize(
    "bands, desired, at, value",
    [([0, 0.2, 0.3, 0.3, 0.4, 0.5], [1, 0.5, 0], 0.3, 0.5),
     ([0, 0.2, 0.27, 0.27, 0.3, 0.5], [1, 0, 0], 0.27, 0.0),
     ([0, 0.2, 0.25, 0.3, 0.32, 0.32, 0.34, 0.5], [1, 0, 0, 0], 0.32, 0.0)],
    ids=["in_the_transition", "a_zero_before_the_stopband", "a_zero_between_stopbands"],
)
def test_a_band_of_zero_width_is_a_forced_point(bands, desired, at, value):
    taps = filters.remez(61, bands, desired)
    assert amplitude(taps, [at])[0] == pytest.approx(value, abs=1e-9)


def test_bands_merged_for_a_short_length_cannot_hold_a_forced_point_and_say_so():
    # 6 edges for 11 taps: the bands are merged into one, and 0.2 is not held.
    with pytest.raises(benchkit.DesignError, match="11 taps: .* a forced point is missed") as caught:
        filters.remez_design(11, [0, 0.1, 0.2, 0.2, 0.3, 0.5], [1, 0.5, 0])
    assert caught.value.status == -8


def test_bounds_hold_the_amplitude_on_the_grid():
    inf = math.inf
    design = filters.remez_design(41, [0, 0.2, 0.27, 0.5], [1, 0], lower=[-inf, 0], upper=[1.01, inf])
    free = filters.remez_design(41, [0, 0.2, 0.27, 0.5], [1, 0])
    assert design.status == 0
    assert np.min(amplitude(design.taps, grid_points(41, 0.27, 0.5))) >= -1e-12
    assert np.min(amplitude(free.taps, grid_points(41, 0.27, 0.5))) < -free.delta[0] / 2  # the bound did act
    assert np.max(amplitude(design.taps, grid_points(41, 0, 0.2))) <= 1.01 + 1e-12


def test_a_sloped_band_follows_its_line():
    design = filters.remez_design(51, [0, 0.2, 0.28, 0.5], [1, 0.5, 0, 0])
    f = grid_points(51, 0, 0.2)
    line = 1 - 0.5 * f / 0.2
    assert np.max(np.abs(amplitude(design.taps, f) - line)) == pytest.approx(design.delta[0], rel=1e-6)


def test_a_differentiator_given_per_edge_is_scipys_per_band_one():
    per_edge = filters.remez(31, [0, 0.4], [0, TWO_PI * 0.4], type="differentiator")
    per_band = scipy.signal.remez(31, [0, 0.4], [TWO_PI], type="differentiator", maxiter=100)
    assert np.max(np.abs(per_edge - per_band)) <= 1e-8 * np.max(np.abs(per_band))


def test_a_design_too_ill_conditioned_for_its_taps_raises_its_status():
    with pytest.raises(benchkit.DesignError, match="801 taps: the taps do not reproduce") as caught:
        filters.remez(801, [0, 0.2, 0.22, 0.5], [1, 0])
    assert caught.value.status == -7


@pytest.mark.parametrize(
    "kwargs, message",
    [(dict(numtaps=2), "numtaps must be a whole number from 3 to 1000000, not 2"),
     (dict(numtaps=51.0), "numtaps must be a whole number"),
     (dict(bands=[0, 0.2, 0.3]), "bands needs edge pairs"),
     (dict(bands=[0, 0.2, 0.3, 0.6]), "bands holds 0.6 at index 3; band edges run from 0 to fs/2 = 0.5"),
     (dict(bands=[0, 0.3, 0.2, 0.5]), "bands must be ascending"),
     (dict(bands=[0, 0.2, 0.2, 0.5]), "bands 0 and 1 touch at 0.2"),
     (dict(bands=[0, math.nan, 0.3, 0.5]), "every value must be finite"),
     (dict(bands="0 0.2"), "bands must be a one-dimensional sequence of numbers"),
     (dict(desired=[1, 0, 1]), "desired needs one value per band \\(2\\) or one per band edge \\(4\\)"),
     (dict(weight=[1]), "weight needs one value per band"),
     (dict(weight=[1, 0]), "weight holds 0 for band 1; weights must be above 0"),
     (dict(type="lowpass"), "type must be 'bandpass', 'differentiator' or 'hilbert'"),
     (dict(grid_density=1), "grid_density must be a whole number from 2 to 1000"),
     (dict(fs=0), "fs must be above 0"),
     (dict(groups=[0]), "groups needs one ripple group per band"),
     (dict(groups=[1, 1]), "groups must use every group from 0 to 1; no band is in 0"),
     (dict(groups=[0, 0.5]), "groups holds 0.5 for band 1"),
     (dict(lower=[0, 0, 0]), "lower needs one bound per band \\(2\\) or per band edge \\(4\\)"),
     (dict(lower=[math.inf, 0]), "a value is finite or -inf"),
     (dict(upper=[2, 2, 1, math.inf]), "upper of band 1 runs from 1 to inf; give both edges a finite bound"),
     (dict(lower=[0, 0.5], upper=[2, 0.1]), "lower holds 0.5 at band edge 2, above the upper bound 0.1"),
     (dict(numtaps=101, bands=[0, 0.001, 0.499, 0.5], grid_density=2), "the grid holds 2 points; 101 taps"),
     (dict(numtaps=7, bands=[0, 0.1, 0.2, 0.3, 0.4, 0.5], desired=[1, 0, 1], weight=[1, 1, 1], groups=[0, 1, 0]),
      "6 band edges are more than half of 7 taps"),
     (dict(numtaps=50, bands=[0, 0.2, 0.5, 0.5], desired=[1, 0]),
      "a single frequency at fs/2 cannot be met")],
    ids=["numtaps_small", "numtaps_float", "odd_edges", "edge_above_nyquist", "descending", "touching", "nan_edge",
         "text_bands", "desired_count", "weight_count", "zero_weight", "type", "grid_density", "fs", "groups_count",
         "groups_skip_one", "groups_fraction", "lower_count", "lower_plus_inf", "half_infinite_bound",
         "lower_above_upper", "grid_too_small", "merged_groups", "point_at_nyquist"],
)
def test_bad_specifications_raise_value_error_naming_the_argument(kwargs, message):
    arguments = dict(numtaps=51, bands=[0, 0.2, 0.25, 0.5], desired=[1, 0], weight=[1, 1])
    arguments.update(kwargs)
    with pytest.raises(ValueError, match=message):
        filters.remez(**arguments)
