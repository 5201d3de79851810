"""The pytest plugin: its options and fixtures, and the example receive test
run through it, each run in a pytest process of its own."""
import re

import pytest

from conftest import SOURCE_DIR, run_pytest

EXAMPLE = SOURCE_DIR / "examples" / "python" / "test_uwb_rx.py"


def test_the_example_receive_test_passes_on_the_virtual_dut(tmp_path):
    code, output = run_pytest(tmp_path, "-p", "benchkit.pytest_plugin", str(EXAMPLE))
    assert code == 0, output
    assert "5 passed" in output
    assert "benchkit 3.0.3.0: DUT settings the transport's default (the virtual DUT)" in output


def test_a_lossy_link_fails_the_example_on_its_error_rate(tmp_path):
    code, output = run_pytest(tmp_path, "-p", "benchkit.pytest_plugin", str(EXAMPLE),
                              "--dut-settings", "SPITRANS=SIM SIMPER=50")
    assert code == 1, output
    assert "1 failed, 4 passed" in output and "packet_error_rate" in output


@pytest.mark.parametrize(
    "option, value, reason",
    [("--dut-settings", "SPITRANS=SIM SIMBOGUS=1", "TransportError: connect: .*unknown setting 'SIMBOGUS'"),
     ("--dut-firmware", "/nonexistent/uwb.xbv", "DutError: download of '/nonexistent/uwb.xbv'")],
    ids=["bad_settings", "missing_firmware"],
)
def test_a_dut_that_does_not_come_up_errors_every_test_with_the_reason(tmp_path, option, value, reason):
    code, output = run_pytest(tmp_path, "-p", "benchkit.pytest_plugin", str(EXAMPLE), option, value)
    assert code == 1, output
    assert "5 errors" in output
    assert re.search(reason, output), output


def test_fixtures_from_a_conftest_line(tmp_path):
    (tmp_path / "conftest.py").write_text('pytest_plugins = ["benchkit.pytest_plugin"]\n')
    (tmp_path / "test_bench.py").write_text(
        "def test_the_dut_and_its_transport(dut, transport):\n"
        "    assert transport.read(0xFE81).tolist() == [dut.chip_id] == [0x0020]\n"
        "    assert not transport.closed\n"
        "\n"
        "def test_a_transport_alone(transport):\n"
        "    assert transport.getvar('SPITRANS') == 'SIM'\n"
        "\n"
        "def test_the_dut_is_closed_after_its_test(dut):\n"
        "    global earlier\n"
        "    earlier = dut\n"
        "\n"
        "def test_and_so_is_the_transport():\n"
        "    import benchkit\n"
        "    assert earlier.closed and not benchkit._benchkit.transport_is_open()\n"
        "\n"
        "def test_the_eeprom_of_the_virtual_dut(eeprom):\n"
        "    assert eeprom.size() == 8192\n"
        "\n"
        "def test_without_an_inventory_the_bench_is_the_dut_settings(bench):\n"
        "    assert (bench.name, bench.settings) == ('default', 'SPITRANS=SIM SIMSEED=4')\n")
    code, output = run_pytest(tmp_path, "test_bench.py", "--dut-settings", "SPITRANS=SIM SIMSEED=4")
    assert code == 0, output
    assert "6 passed" in output
    assert "results per bench" not in output
