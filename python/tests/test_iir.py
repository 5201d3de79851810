"""benchkit.filters.iir_lp: the sections in scipy's sos layout checked with
scipy.signal.sosfreqz against the design error, the roots where the
designers put them, and the refusals of bad specifications."""
import numpy as np
import pytest
import scipy.signal

import benchkit
from benchkit import filters

# name: num_order, den_order, bands, desired, weight, keyword arguments
DESIGNS = {
    "lowpass_4_4": (4, 4, [0, 0.2, 0.25, 0.5], [1, 0], [1, 1], {}),
    "lowpass_density_20": (4, 4, [0, 0.2, 0.25, 0.5], [1, 0], [1, 1], dict(density=20)),
    "bandpass_6_6": (6, 6, [0, 0.1, 0.15, 0.25, 0.3, 0.5], [0, 1, 0], [1, 1, 1], {}),
    "odd_orders_weighted": (5, 3, [0, 0.2, 0.25, 0.5], [1, 0], [1, 2], {}),
    "highpass_in_hertz": (4, 4, [0, 3000, 4000, 8000], [0, 1], [1, 1], dict(fs=16000)),
    "all_poles": (0, 4, [0, 0.2, 0.3, 0.5], [1, 0.1], [1, 1], {}),
    "bounded_lowpass": (6, 6, [0, 0.2, 0.25, 0.5], [1, 0], [1, 1], dict(max_radius=0.9, density=10)),
    "bounded_bandpass": (6, 6, [0, 0.1, 0.15, 0.25, 0.3, 0.5], [0, 1, 0], [1, 1, 1], dict(max_radius=0.95)),
}


def roots(sos):
    """Poles and zeros of the sections."""
    poles = np.concatenate([np.roots([1.0, *row[4:]]) for row in sos])
    zeros = np.concatenate([np.roots(row[:3] / row[0]) for row in sos])
    return poles, zeros


@pytest.mark.parametrize("design", DESIGNS.values(), ids=DESIGNS.keys())
def test_the_response_of_the_sections_meets_the_design_error(design):
    num_order, den_order, bands, desired, weight, kwargs = design
    sos, error = filters.iir_lp(num_order, den_order, bands, desired, weight, **kwargs)
    assert sos.shape == (max((num_order + 1) // 2, (den_order + 1) // 2, 1), 6)
    assert np.all(sos[:, 3] == 1.0)
    # The p-norm at p = 128 over the optimisation samples is at least their
    # largest weighted error, and by a few percent at most; the response
    # between the samples stays close to it.
    worst = 0.0
    for b in range(len(desired)):
        f = np.linspace(bands[2 * b], bands[2 * b + 1], 2001)
        _, h = scipy.signal.sosfreqz(sos, worN=f, fs=kwargs.get("fs", 1.0))
        worst = max(worst, np.max(weight[b] * np.abs(np.abs(h) - desired[b])))
    assert 0.95 * error <= worst <= 1.01 * error
    poles, zeros = roots(sos)
    radius = kwargs.get("max_radius", 1.0)
    assert np.max(np.abs(poles)) <= radius * (1 + 1e-12)
    assert np.max(np.abs(zeros), initial=0) < 1.0


def test_the_4_4_lowpass_of_the_filter_design_readme():
    # orxrecfit on the same grid (100 points a band) and density.
    sos, error = filters.iir_lp(4, 4, [0, 0.2, 0.25, 0.5], [1, 0], [1, 1], density=20)
    assert error == pytest.approx(0.0273, abs=5e-5)
    assert sorted(np.abs(roots(sos)[0]).round(2)) == [0.54, 0.54, 0.9, 0.9]


def test_a_band_plan_the_roots_cannot_be_placed_on_raises_its_status():
    with pytest.raises(benchkit.DesignError, match="Design did not converge") as caught:
        filters.iir_lp(4, 0, [0, 0.2, 0.3, 0.5], [1, 0], [1, 1])
    assert caught.value.status == -4


@pytest.mark.parametrize(
    "kwargs, message",
    [(dict(num_order=1001), "num_order must be a whole number from 0 to 1000"),
     (dict(den_order=-1), "den_order must be a whole number from 0 to 1000"),
     (dict(bands=[0, 0.2, 0.25]), "bands needs edge pairs"),
     (dict(bands=[0, 0.2, 0.2, 0.5]), "bands 0 and 1 touch at 0.2"),
     (dict(bands=[0, 0.2, 0.3, 0.3]), "band 1 has zero width at 0.3"),
     (dict(bands=[0, 0.2, 0.25, 0.6]), "band edges run from 0 to fs/2 = 0.5"),
     (dict(desired=[1]), "desired and weight need one value per band \\(2\\)"),
     (dict(desired=[1, -0.1]), "desired holds -0.1 for band 1; a magnitude is 0 or more"),
     (dict(weight=[0, 0]), "weight must be above 0 in at least one band"),
     (dict(weight=[1, -1]), "weight holds -1 for band 1"),
     (dict(p=(2,)), "p = \\(p0, p1\\)"),
     (dict(p=(0, 128)), "it holds 0"),
     (dict(p=(128, 2)), "p0 = 128 is above p1 = 2"),
     (dict(p=(2, 2.5)), "it holds 2.5"),
     (dict(density=0), "density must be a whole number from 1 to 1000000"),
     (dict(max_radius=0), "max_radius must be above 0"),
     (dict(max_radius=float("nan")), "max_radius must be finite"),
     (dict(fs=-1), "fs must be above 0")],
    ids=["num_order", "den_order", "odd_edges", "touching_bands", "zero_width_band", "edge_above_nyquist",
         "desired_count", "negative_magnitude", "no_weight", "negative_weight", "p_count", "p_zero", "p_reversed",
         "p_fraction", "density", "max_radius_zero", "max_radius_nan", "fs"],
)
def test_bad_specifications_raise_value_error_naming_the_argument(kwargs, message):
    arguments = dict(num_order=4, den_order=4, bands=[0, 0.2, 0.25, 0.5], desired=[1, 0], weight=[1, 1])
    arguments.update(kwargs)
    with pytest.raises(ValueError, match=message):
        filters.iir_lp(**arguments)
