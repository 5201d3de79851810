"""benchkit.Dut on the virtual DUT: connect and download, versions, the radio
test commands and their records, registers, firmware configuration values,
the MIB store and flash programming."""
import time

import numpy as np
import pytest

import benchkit


@pytest.fixture
def dut():
    with benchkit.Dut() as connected:
        yield connected


def test_the_sample_firmware_runs_on_the_virtual_dut(dut):
    assert dut.firmware == benchkit.SAMPLE_FIRMWARE
    assert dut.build_id.startswith("uwb-sim")
    assert dut.library_version == benchkit.__version__ == "3.0.3.0"
    assert dut.firmware_version is None  # the firmware reports none
    assert dut.chip_id == 0x0020
    assert dut.transport.read(0xFE81).tolist() == [0x0020]


@pytest.mark.parametrize(
    "kwargs, error, text",
    [(dict(settings="SPITRANS=SIM SIMBOGUS=1"), benchkit.TransportError, "unknown setting 'SIMBOGUS'"),
     (dict(settings="spitrans=LPT"), benchkit.TransportError, "bad transport settings"),
     (dict(settings="SPITRANS=LPT"), benchkit.TransportError, "no LPT adapter found"),
     (dict(firmware="/nonexistent/uwb.xbv"), benchkit.DutError, "Couldn't open /nonexistent/uwb.xbv")],
    ids=["unknown_sim_setting", "not_transport_settings", "missing_adapter", "missing_image"],
)
def test_a_failed_connect_raises_with_the_reason_and_leaves_nothing_open(kwargs, error, text):
    with pytest.raises(error, match=text) as caught:
        benchkit.Dut(**kwargs)
    assert caught.value.status in (1, 7)
    assert not benchkit._benchkit.transport_is_open()
    with benchkit.Dut() as working:
        assert working.chip_id == 0x0020


def test_one_dut_at_a_time_and_none_beside_a_transport(dut):
    with pytest.raises(benchkit.DutError, match="already connected"):
        benchkit.Dut()
    dut.close()
    with benchkit.Transport():
        with pytest.raises(benchkit.TransportError, match="already open"):
            benchkit.Dut()


def test_a_closed_dut_refuses_commands():
    d = benchkit.Dut()
    transport = d.transport
    d.close()
    assert d.closed and transport.closed
    for command in (d.init_radio, d.rx_read, lambda: d.tx_set_params(interval=1), lambda: transport.read(0)):
        with pytest.raises(benchkit.Error, match="closed"):
            command()


@pytest.mark.parametrize(
    "command, fields",
    [("tx_set_params", dict(interval=1000, band_group=1, tfc=1, rate=0, power=0, length=100, dest_addr=0xFFFF,
                            src_addr=1, flags=0, data_param=0)),
     ("rx_start", dict(band_group=1, tfc=1, flags=0, src_addr=1, dest_addr=0xFFFF)),
     ("cw_start", dict(band_num=1, type=0, amplitude=10, carrier_num=3)),
     ("gpio_assign", dict(direction=0x00FF)),
     ("set_xtal_trim", dict(trim=3)),
     ("set_pcie_tx_level", dict(pcieTxLevel=2)),
     ("set_pcie_de_emphasis", dict(pcieDeEmphasis=1)),
     ("tx_set_params", dict(interval=np.uint16(5), length=np.int64(100)))],
    ids=["tx_set_params", "rx_start", "cw_start", "gpio_assign", "set_xtal_trim", "set_pcie_tx_level",
         "set_pcie_de_emphasis", "numpy_integer"],
)
def test_record_commands_take_their_members_as_keywords(dut, command, fields):
    dut.init_radio()
    getattr(dut, command)(**fields)


@pytest.mark.parametrize(
    "fields, message",
    [(dict(intervall=1), "tx_set_params: no field 'intervall'; the fields are interval, band_group"),
     (dict(interval=65536), "tx_set_params: interval = 65536 is out of range; it is a 16-bit word from 0 to 65535"),
     (dict(length=-1), "tx_set_params: length = -1 is out of range"),
     (dict(interval="1"), "interval must be a whole number from 0 to 65535, not '1'"),
     (dict(interval=1.5), "interval must be a whole number from 0 to 65535, not 1.5"),
     (dict(interval=True), "interval must be a whole number")],
    ids=["unknown_field", "above_16_bits", "negative", "text", "fraction", "bool"],
)
def test_bad_fields_raise_value_error_naming_field_and_range(dut, fields, message):
    with pytest.raises(ValueError, match=message):
        dut.tx_set_params(**fields)


def test_help_lists_every_record_field():
    import inspect
    for command, fields in benchkit._benchkit.record_fields().items():
        parameters = inspect.signature(getattr(benchkit.Dut, command)).parameters
        assert [p for p in parameters if p != "self"] == list(fields), command


def test_received_frames_are_counted_and_freeze_at_rx_stop(dut):
    dut.init_radio()
    dut.tx_set_params(interval=1000, band_group=1, tfc=1, length=100, dest_addr=0xFFFF, src_addr=1)
    dut.rx_start(band_group=1, tfc=1, src_addr=1, dest_addr=0xFFFF)
    # The peer sends a frame every millisecond: read until a few have come
    # (bounded in reads and time).
    deadline = time.monotonic() + 5
    counters = dut.rx_read()
    while counters.count_total < 5 and time.monotonic() < deadline:
        counters = dut.rx_read()
    assert isinstance(counters, benchkit.RxCounters)
    assert counters.count_total >= 5
    assert counters.count_error_all <= counters.count_total
    assert counters.count_rate53 == counters.count_total - counters.count_error_all  # rate code 0
    dut.rx_stop()
    frozen = dut.rx_read()
    assert dut.rx_read() == frozen
    for band in (1, 2, 3):
        bins = dut.rx_read_band(band)
        assert bins.dtype == np.uint32 and bins.shape == (19,)
        assert bins.sum() == frozen.count_total  # every frame hops over all three bands (tfc 1)
    with pytest.raises(ValueError, match="band 4 is not 1, 2 or 3"):
        dut.rx_read_band(4)


def test_a_command_the_firmware_refuses_raises_its_status(dut):
    # The radio is off: the firmware refuses to transmit.
    with pytest.raises(benchkit.DutError, match="tx_start: Failed to communicate") as caught:
        dut.tx_start()
    assert caught.value.status == 3


@pytest.mark.parametrize(
    "mask, value, read_mask, levels",
    [(0x00FF, 0x1234, 0x000F, 0x0004), (0x00FF, 0x1234, 0xFFFF, 0x0034), (0xFFFF, 0xABCD, 0xFF00, 0xAB00)],
    ids=["low_nibble", "driven_lines", "high_byte"],
)
def test_gpio_levels_read_back_through_the_mask(dut, mask, value, read_mask, levels):
    dut.gpio_assign(direction=0xFFFF)
    dut.gpio_set(mask=mask, value=value)
    assert dut.gpio_get(read_mask) == levels


def test_registers_read_back_as_set(dut):
    dut.register_set(regId=5, regWord1=0x1111, regWord2=0x2222)
    assert dut.register_get(5) == benchkit.Register(5, 0x1111, 0x2222)


@pytest.mark.parametrize("octets", [b"\x01\x02", bytes(range(256)) * 3], ids=["two", "longer_than_256"])
def test_firmware_values_read_back_as_sent(dut, octets):
    dut.firmware_mib_set(300, octets)
    assert dut.firmware_mib_get(300) == octets


def test_firmware_values_by_name_and_their_failures(dut, tmp_path):
    (tmp_path / "defs.mib").write_text("Name: trim_table\nMIBID: 310\nType: string\n.\n")
    dut.mib_load(definitions=tmp_path / "defs.mib")
    dut.firmware_mib_set("trim_table", b"\x05")
    assert dut.firmware_mib_get(310) == b"\x05"
    with pytest.raises(benchkit.DutError, match=r"firmware_mib_get\(311\): Failed to communicate") as caught:
        dut.firmware_mib_get(311)
    assert caught.value.status == 2
    with pytest.raises(ValueError, match="variable id 70000 is out of range"):
        dut.firmware_mib_get(70000)
    with pytest.raises(ValueError, match="no MIB definition is named 'missing'"):
        dut.firmware_mib_get("missing")


@pytest.fixture
def mib_store(tmp_path):
    (tmp_path / "defs.mib").write_text("Name: power\nMIBID: 10\nType: integer\nNamedValues: off 0 on 1 max 9\n.\n"
                                       "Name: label\nMIBID: 20\nType: string\n.\n")
    (tmp_path / "values.txt").write_text("power ::= on\nlabel ::= \"ab\"\n")
    benchkit.Dut.mib_clear()
    benchkit.Dut.mib_load(tmp_path / "defs.mib", tmp_path / "values.txt")
    yield tmp_path
    benchkit.Dut.mib_clear()


@pytest.mark.parametrize(
    "key, value, text",
    [("power", 9, "max"), (10, -5, "-5"), ("power", 2**63 - 1, "9223372036854775807"), ("label", b"\x00\xff", "0x00ff"),
     (20, bytearray(b"xyz"), "0x78797a"), ("label", b"", "0x")],
    ids=["named_value", "negative_by_id", "largest", "bytes", "bytearray", "empty_string"],
)
def test_mib_values_by_name_or_id_read_back_as_set(mib_store, key, value, text):
    benchkit.Dut.mib_set(key, value)
    assert benchkit.Dut.mib_get(key) == value
    assert benchkit.Dut.mib_text(key) == text


def test_mib_files_load_and_save(mib_store):
    # Definitions stay for the process (other tests add theirs).
    assert benchkit.Dut.mib_definitions().items() >= {"power": (10, "integer"), "label": (20, "string")}.items()
    assert benchkit.Dut.mib_get("power") == 1
    assert benchkit.Dut.mib_get("label") == b"ab"
    benchkit.Dut.mib_save(mib_store / "saved.txt")
    assert (mib_store / "saved.txt").read_text() == "power ::= on\nlabel ::= 0x6162\n"
    benchkit.Dut.mib_clear("power")
    assert benchkit.Dut.mib_get("power") is None
    assert benchkit.Dut.mib_text("power") == ""
    benchkit.Dut.mib_load(values=mib_store / "saved.txt")
    assert benchkit.Dut.mib_get("power") == 1


@pytest.mark.parametrize(
    "call, error, message",
    [(lambda: benchkit.Dut.mib_set("power", b"\x01"), ValueError, "'power' is an integer entry; give an int"),
     (lambda: benchkit.Dut.mib_set("label", 5), ValueError, "'label' is a string entry; give bytes"),
     (lambda: benchkit.Dut.mib_set("power", 2**63), ValueError, "signed 64-bit integer"),
     (lambda: benchkit.Dut.mib_get(11), ValueError, "MIB id 11 has no definition"),
     (lambda: benchkit.Dut.mib_get(70000), ValueError, "MIB id 70000 is out of range"),
     (lambda: benchkit.Dut.mib_get("volume"), ValueError, "no MIB definition is named 'volume'"),
     (lambda: benchkit.Dut.mib_load("/nonexistent/defs.mib"), benchkit.DutError, "/nonexistent/defs.mib")],
    ids=["bytes_for_integer", "int_for_string", "beyond_64_bits", "no_definition", "id_range", "unknown_name",
         "missing_file"],
)
def test_mib_refusals(mib_store, call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_flashing_reports_both_phases(dut, in_tmp_path):
    calls = []
    dut.flash(progress=lambda phase, done, total: calls.append((phase, done, total)))
    phases = [c[0] for c in calls]
    assert phases == sorted(phases) and set(phases) == {"erase", "program"}  # erase first
    for phase in ("erase", "program"):
        ours = [c for c in calls if c[0] == phase]
        assert ours[0][1] == 0 and ours[-1][1] == ours[-1][2] > 0
    assert (in_tmp_path / "flashImage.bin").stat().st_size > 0


def test_an_exception_in_the_progress_callback_stops_the_flashing_before_its_next_command(dut, in_tmp_path):
    calls = []

    def progress(phase, done, total):
        calls.append(phase)
        raise RuntimeError("stop here")

    with pytest.raises(RuntimeError, match="stop here") as caught:
        dut.flash(progress=progress)
    assert calls == ["erase"]  # not called again once it raised
    assert caught.value.__notes__ == [
        "Flash programming stopped on request: 0 of 1 sectors erased, nothing programmed; run flash again"]
    dut.flash()  # the library is ready for the next call


def test_ctrl_c_stops_the_flashing_between_pieces_and_says_what_it_left(dut, in_tmp_path):
    # KeyboardInterrupt raised where Python's SIGINT handler would raise it,
    # half way through programming.
    seen = []

    def progress(phase, done, total):
        seen.append((phase, done, total))
        if phase == "program" and done >= total // 2 > 0:
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt) as caught:
        dut.flash(progress=progress)
    phase, done, total = seen[-1]
    assert phase == "program" and 0 < done < total
    assert caught.value.__notes__ == [
        f"Flash programming stopped on request: {done} of {total} pieces programmed; run flash again"]
    dut.flash()


def test_flashing_a_missing_image_raises_the_librarys_reason(dut, in_tmp_path):
    with pytest.raises(benchkit.DutError, match="flash of '/nonexistent.xbv'") as caught:
        dut.flash("/nonexistent.xbv")
    assert caught.value.status == 7
