"""A radio receive test for the bench, written as a plain pytest file.

The DUT comes from benchkit's pytest plugin: connected, its firmware
downloaded, disconnected after each test.  From the top of the tree:

    PYTHONPATH=build/python /usr/bin/python3 -m pytest -p benchkit.pytest_plugin examples/python/test_uwb_rx.py

runs it on the virtual DUT; --dut-settings 'SPITRANS=SIM SIMPER=2.5' gives
it a lossy simulated link, and on a real bench --dut-settings names the
adapter and --dut-firmware the image.
"""
import time

import pytest

# The peer sends 100-octet frames at rate code 0, one every millisecond.
TX = dict(interval=1000, band_group=1, tfc=1, rate=0, power=0, length=100, dest_addr=0xFFFF, src_addr=1)
RX = dict(band_group=1, tfc=1, src_addr=1, dest_addr=0xFFFF)
LARGEST_PACKET_ERROR_RATE = 0.05


@pytest.fixture
def receiving(dut):
    """The DUT's radio on, receiving the peer's frames; off after the test
    (whether or not the test stopped the reception)."""
    dut.init_radio()
    dut.tx_set_params(**TX)
    dut.rx_start(**RX)
    yield dut
    dut.deinit_radio()


def counters_after(dut, frames, within_s=5.0):
    """The receive counters once `frames` frames have arrived, or when
    within_s seconds have passed."""
    deadline = time.monotonic() + within_s
    while True:
        counters = dut.rx_read()
        if counters.count_total >= frames or time.monotonic() > deadline:
            return counters
        time.sleep(0.01)


def test_frames_arrive_with_few_errors(receiving):
    counters = counters_after(receiving, 100)
    assert counters.count_total >= 100, "the receiver counted too few frames"
    assert counters.packet_error_rate <= LARGEST_PACKET_ERROR_RATE
    assert counters.count_error_all == counters.count_error_fcs + counters.count_error_hcs + counters.count_error_discard
    assert counters.pkt_len_bytes == TX["length"]


@pytest.mark.parametrize("band", [1, 2, 3])
def test_every_band_of_the_hop_sees_each_frame(receiving, band):
    counters_after(receiving, 10)
    receiving.rx_stop()
    counters = receiving.rx_read()
    assert receiving.rx_read_band(band).sum() == counters.count_total


def test_the_counters_stand_still_once_reception_stops(receiving):
    counters_after(receiving, 10)
    receiving.rx_stop()
    stopped = receiving.rx_read()
    assert receiving.rx_read() == stopped
