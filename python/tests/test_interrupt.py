"""Ctrl-C during a design raises KeyboardInterrupt at the design's next safe
point.  A CPU-time timer (no waiting: it fires once the process has spent
5 ms of CPU time, which only the design spends) stands in for the key; its
handler raises KeyboardInterrupt as Python's SIGINT handler does and notes
the module of the frame it interrupted."""
import signal
import time

import numpy as np
import pytest

from benchkit import filters

# Designs of several times the timer's 5 ms of CPU time.
LONG_DESIGNS = {
    "remez_2001_taps": lambda: filters.remez(2001, [0, 0.2, 0.2025, 0.5], [1, 0]),
    "iir_lp_12_12": lambda: filters.iir_lp(12, 12, [0, 0.2, 0.25, 0.5], [1, 0], [1, 1]),
    "iir_lp_bounded": lambda: filters.iir_lp(12, 12, [0, 0.2, 0.25, 0.5], [1, 0], [1, 1], max_radius=0.95),
}


@pytest.fixture
def cpu_time_interrupt():
    interrupted = []

    def handler(signum, frame):
        interrupted.append(frame.f_globals["__name__"])
        raise KeyboardInterrupt

    previous = signal.signal(signal.SIGVTALRM, handler)
    yield interrupted
    signal.setitimer(signal.ITIMER_VIRTUAL, 0)
    signal.signal(signal.SIGVTALRM, previous)


@pytest.mark.parametrize("design", LONG_DESIGNS.values(), ids=LONG_DESIGNS.keys())
def test_ctrl_c_stops_a_design_at_its_next_safe_point(cpu_time_interrupt, design):
    start = time.process_time()
    finished = design()
    full = time.process_time() - start
    signal.setitimer(signal.ITIMER_VIRTUAL, 0.005)
    start = time.process_time()
    with pytest.raises(KeyboardInterrupt):
        design()
    # The handler ran within the call into the extension in
    # benchkit.filters, and the design stopped there instead of running to
    # its end first.
    assert cpu_time_interrupt == ["benchkit.filters"]
    assert time.process_time() - start < full / 2
    again = design()  # nothing of the interrupted design is left over
    if isinstance(finished, tuple):
        assert all(np.array_equal(a, b) for a, b in zip(finished, again))
    else:
        assert np.array_equal(finished, again)
