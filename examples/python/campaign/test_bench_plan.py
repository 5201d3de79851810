"""The test plan a lab runs on every bench: the DUT answers, its receiver
counts the peer's frames as time passes, a firmware MIB value and the
EEPROM read back as written.

It runs unchanged on one bench or many.  From the top of the tree:

    PYTHONPATH=build/python /usr/bin/python3 -m pytest examples/python/campaign
    PYTHONPATH=build/python /usr/bin/python3 -m pytest examples/python/campaign -n 4 --benches DIR/benches.toml

The first runs on the in-process virtual DUT, the second on the benches of
an inventory (scripts/local_benches.sh 4 DIR makes four), one per worker.
The EEPROM test writes words 0x100 to 0x13F of each bench's EEPROM.
"""
import pathlib
import time

import numpy as np
import pytest

MIB_DEFINITIONS = pathlib.Path(__file__).with_name("campaign.mib")
RX = dict(band_group=1, tfc=1, src_addr=1, dest_addr=0xFFFF)
# The counters are read twice, at these times after the receiver starts.
READ_AFTER_S = (0.5, 1.0)
LARGEST_PACKET_ERROR_RATE = 0.05


def test_the_dut_answers_with_its_versions(dut):
    assert dut.chip_id != 0
    assert dut.library_version.count(".") == 3
    assert dut.build_id


@pytest.mark.parametrize("length", [50, 100])
@pytest.mark.parametrize("interval_us", [400, 500, 800, 1000, 1250, 1600, 2000, 2500])
def test_the_receiver_counts_the_frames_of_the_time_waited(dut, interval_us, length):
    dut.init_radio()
    try:
        dut.tx_set_params(interval=interval_us, band_group=1, tfc=1, rate=0, power=0, length=length,
                          dest_addr=0xFFFF, src_addr=1)
        before_start = time.monotonic()
        dut.rx_start(**RX)
        after_start = time.monotonic()
        reads = []
        for read_after in READ_AFTER_S:
            time.sleep(max(0.0, before_start + read_after - time.monotonic()))
            before_read = time.monotonic()
            counters = dut.rx_read()
            # The frames of the time between rx start and this read, which
            # lies between these bounds, give or take the frame in flight.
            fewest = int((before_read - after_start) * 1e6 / interval_us) - 1
            most = int((time.monotonic() - before_start) * 1e6 / interval_us) + 1
            assert fewest <= counters.count_total <= most, f"read {read_after} s after rx start"
            reads.append(counters)
        assert reads[1].count_total > reads[0].count_total
        assert reads[1].packet_error_rate <= LARGEST_PACKET_ERROR_RATE
        assert reads[1].pkt_len_bytes == length
    finally:
        dut.deinit_radio()


@pytest.mark.parametrize("octets", [b"bench", bytes(range(256)) + b"long"], ids=["short", "260_octets"])
def test_a_firmware_mib_value_reads_back_as_sent(dut, octets):
    dut.mib_load(definitions=MIB_DEFINITIONS)
    dut.firmware_mib_set("bench_label", octets)
    assert dut.firmware_mib_get("bench_label") == octets


def test_the_eeprom_holds_what_was_written(eeprom):
    words = (np.arange(64, dtype=np.uint32) * 0x0101 + int(time.time())).astype(np.uint16)
    eeprom.write(words, address=0x100)
    assert eeprom.verify(words, address=0x100)
    assert not eeprom.verify(words ^ 1, address=0x100)
