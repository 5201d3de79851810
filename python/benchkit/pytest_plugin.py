"""pytest plugin for bench tests: enable it with ``-p benchkit.pytest_plugin``
or with ``pytest_plugins = ["benchkit.pytest_plugin"]`` in a conftest.py.

Options:
    --dut-settings SETTINGS  transport settings of the DUT (default: the
                             transport's default, the virtual DUT)
    --dut-firmware FILE      XBV image to download (default: the sample firmware)

Fixtures:
    dut        a benchkit.Dut, connected and downloaded, disconnected after the test
    transport  a benchkit.Transport on the same settings, closed after the
               test; in a test that also uses dut, the DUT's own transport
"""
import pytest

import benchkit


def pytest_addoption(parser):
    group = parser.getgroup("benchkit", "bench tests on a DUT")
    group.addoption("--dut-settings", default=None, metavar="SETTINGS",
                    help="transport settings of the DUT, e.g. 'SPITRANS=SIM SIMPER=2.5' (default: the virtual DUT)")
    group.addoption("--dut-firmware", default=None, metavar="FILE",
                    help="XBV firmware image to download (default: the toolkit's sample firmware)")


def pytest_report_header(config):
    settings = config.getoption("dut_settings") or "the transport's default (the virtual DUT)"
    firmware = config.getoption("dut_firmware") or benchkit.SAMPLE_FIRMWARE
    return f"benchkit {benchkit.__version__}: DUT settings {settings}, firmware {firmware}"


@pytest.fixture
def dut(request):
    """The DUT, connected with --dut-settings and running --dut-firmware."""
    with benchkit.Dut(firmware=request.config.getoption("dut_firmware"),
                      settings=request.config.getoption("dut_settings")) as connected:
        yield connected


@pytest.fixture
def transport(request):
    """The transport with --dut-settings (the DUT's, when the test uses dut)."""
    if "dut" in request.fixturenames:
        yield request.getfixturevalue("dut").transport
        return
    with benchkit.Transport(settings=request.config.getoption("dut_settings")) as opened:
        yield opened
