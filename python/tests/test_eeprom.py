"""benchkit.Eeprom on the virtual DUT's Wi-Fi chip: size, reads, writes that
are read back, verification and the boot program's failures."""
import numpy as np
import pytest

import benchkit


@pytest.fixture(autouse=True)
def device_settings_restored():
    """Device settings (core type, EEPROM size and file) stay with the
    virtual DUT across connections, like a chip's: back to the defaults."""
    yield
    with benchkit.Transport("SPITRANS=SIM SIMCORETYPE=combo SIMEEPROMSIZE=8192 SIMEEPROM="):
        pass


@pytest.fixture
def eeprom():
    with benchkit.Eeprom() as opened:
        yield opened


def test_size_follows_the_virtual_dut(eeprom):
    assert eeprom.size() == 8192
    eeprom.close()
    with benchkit.Eeprom("SPITRANS=SIM SIMEEPROMSIZE=1000") as small:
        assert small.size() == 1000
        assert small.read().shape == (1000,)


@pytest.mark.parametrize(
    "address, count",
    [(0, 1), (100, 3000), (8192 - 5, 5), (0, 8192)],
    ids=["one_word", "several_steps", "up_to_the_end", "whole_eeprom"],
)
def test_writes_read_back_and_verify(eeprom, address, count):
    words = (np.arange(count, dtype=np.uint32) * 13 + address).astype(np.uint16)
    eeprom.write(words, address=address)
    assert np.array_equal(eeprom.read(address, count), words)
    assert eeprom.verify(words, address=address)
    changed = words.copy()
    changed[-1] ^= 1
    assert not eeprom.verify(changed, address=address)


@pytest.mark.parametrize(
    "call",
    [lambda e: e.read(8192, 1), lambda e: e.read(8000, 200), lambda e: e.read(-1, 1), lambda e: e.read(0, 0),
     lambda e: e.write(np.zeros(2, dtype=np.uint16), address=8191)],
    ids=["past_the_end", "runs_past_the_end", "negative", "no_words", "write_past_the_end"],
)
def test_ranges_outside_the_eeprom_are_refused(eeprom, call):
    with pytest.raises(ValueError, match="do not fit the EEPROM of 8192 words"):
        call(eeprom)


@pytest.mark.parametrize(
    "settings, status, text",
    [("SPITRANS=SIM SIMCORETYPE=4", 1, "Chip not recognised; check that the transport settings reach the Wi-Fi chip"),
     ("SPITRANS=SIM SIMWIFIFAULT=haltsbusy", 7, "halted"),
     ("SPITRANS=SIM SIMWIFIFAULT=sizezero", 10, "not responding")],
    ids=["radio_chip", "boot_program_halts", "eeprom_silent"],
)
def test_boot_program_failures_raise_romlets_error(settings, status, text):
    with benchkit.Eeprom(settings) as faulty:
        with pytest.raises(benchkit.EepromError, match=text) as caught:
            faulty.size()
    assert caught.value.status == status
    assert isinstance(caught.value, benchkit.DutError)


def test_the_eeprom_keeps_its_words_in_a_file(tmp_path):
    settings = f"SPITRANS=SIM SIMEEPROM={tmp_path / 'eeprom.bin'}"
    with benchkit.Eeprom(settings) as first:
        first.write([0xBEEF, 0x1234], address=7)
    with benchkit.Eeprom(settings) as second:
        assert second.read(7, 2).tolist() == [0xBEEF, 0x1234]


def test_the_radio_chip_answers_again_after_the_eeprom(eeprom):
    eeprom.write([1, 2, 3])
    eeprom.close()
    with benchkit.Dut() as dut:
        assert dut.chip_id == 0x0020


def test_one_transport_at_a_time(eeprom):
    with pytest.raises(benchkit.TransportError, match="already open"):
        benchkit.Eeprom()
    eeprom.close()
    with pytest.raises(benchkit.EepromError, match="closed"):
        eeprom.size()
