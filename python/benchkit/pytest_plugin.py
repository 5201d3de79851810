"""pytest plugin for bench tests: enable it with ``-p benchkit.pytest_plugin``
or with ``pytest_plugins = ["benchkit.pytest_plugin"]`` in a conftest.py.

Options:
    --dut-settings SETTINGS  transport settings of the DUT (default: the
                             transport's default, the virtual DUT)
    --dut-firmware FILE      XBV image to download (default: the sample firmware)
    --benches FILE           a bench inventory (benchkit.inventory): each
                             process (each pytest-xdist worker, with -n N)
                             takes one free bench of it for its whole life
    --bench-labels LABELS    only the benches carrying all these labels (a,b)
    --bench-locks DIR        the benches' lock folder (default:
                             .benchkit-locks in the inventory's folder)
    --bench-wait SECONDS     how long a worker waits for a free bench (300)

Fixtures:
    bench      the benchkit.inventory.Bench the test runs on (with --benches
               the worker's; else one named "default" from --dut-settings)
    dut        a benchkit.Dut, connected and downloaded, disconnected after the test
    transport  a benchkit.Transport on the same settings, closed after the
               test; in a test that also uses dut, the DUT's own transport
    eeprom     a benchkit.Eeprom on the same settings, closed after the test

With --benches, a bench whose connect fails is marked down for the campaign
and its worker takes another; each test's report carries the property
"bench" (a JUnit XML property with --junitxml), and the terminal summary
gives per bench the tests passed, failed, in error and skipped, and their
time, and the tests with their bench (every test with -v, else those that
did not pass).
"""
import math
import os
import shutil
import uuid

import pytest

import benchkit

from . import _benchkit, inventory
from ._bench_claim import BenchClaim, Campaign, NoFreeBench
from ._bench_report import BenchResults, summary_lines

_CAMPAIGN = pytest.StashKey()
_CLAIM = pytest.StashKey()
_WORKER_INPUT_KEY = "benchkit_campaign"
DEFAULT_WAIT_SECONDS = 300.0
LOCK_FOLDER_NAME = ".benchkit-locks"


def pytest_addoption(parser):
    group = parser.getgroup("benchkit", "bench tests on a DUT")
    group.addoption("--dut-settings", default=None, metavar="SETTINGS",
                    help="transport settings of the DUT, e.g. 'SPITRANS=SIM SIMPER=2.5' (default: the virtual DUT)")
    group.addoption("--dut-firmware", default=None, metavar="FILE",
                    help="XBV firmware image to download (default: the toolkit's sample firmware); with --benches, "
                         "for the benches that name none")
    group.addoption("--benches", default=None, metavar="FILE",
                    help="bench inventory (TOML): each worker takes one free bench of it for its whole life")
    group.addoption("--bench-labels", default=None, metavar="LABELS",
                    help="use only the benches that carry every one of these comma-separated labels")
    group.addoption("--bench-locks", default=None, metavar="DIR",
                    help=f"folder of the benches' locks (default: {LOCK_FOLDER_NAME} in the inventory's folder); "
                         "every campaign on these benches, from every host, must use the same folder")
    group.addoption("--bench-wait", default=None, metavar="SECONDS",
                    help=f"how long a worker waits for a free bench before its tests fail, 0 to 86400 "
                         f"(default {DEFAULT_WAIT_SECONDS:g})")


def _wait_seconds(text):
    try:
        seconds = float(text)
    except ValueError:
        seconds = math.nan
    if not 0 <= seconds <= 86400:
        raise pytest.UsageError(f"--bench-wait {text!r} is not a number of seconds from 0 to 86400")
    return seconds


def _campaign_from_options(config):
    """The campaign the options describe, or None without --benches;
    UsageError for options that do not fit together or an inventory that
    cannot be used."""
    path = config.getoption("benches")
    if path is None:
        for option in ("bench_labels", "bench_locks", "bench_wait"):
            if config.getoption(option) is not None:
                raise pytest.UsageError(f"--{option.replace('_', '-')} needs --benches FILE (a bench inventory)")
        return None
    if config.getoption("dut_settings") is not None:
        raise pytest.UsageError("--dut-settings and --benches exclude each other: the inventory gives each "
                                "bench's settings")
    try:
        benches = inventory.load(path)
        if (labels := config.getoption("bench_labels")) is not None:
            benches = inventory.with_labels(benches, inventory.parse_labels(labels), path)
    except ValueError as error:
        raise pytest.UsageError(str(error)) from None
    locks = config.getoption("bench_locks") or os.path.join(os.path.dirname(os.path.abspath(path)), LOCK_FOLDER_NAME)
    try:
        os.makedirs(locks, exist_ok=True)
    except OSError as error:
        raise pytest.UsageError(f"--bench-locks: cannot make the lock folder {locks!r}: {error.strerror}; "
                                "name a folder you may write with --bench-locks DIR") from None
    wait = _wait_seconds(config.getoption("bench_wait") or str(DEFAULT_WAIT_SECONDS))
    return Campaign(tuple(benches), os.path.abspath(locks), uuid.uuid4().hex[:12], wait, os.fspath(path))


def _is_worker(config):
    return hasattr(config, "workerinput")


def pytest_configure(config):
    if _is_worker(config) and _WORKER_INPUT_KEY in config.workerinput:
        campaign = Campaign.from_plain(config.workerinput[_WORKER_INPUT_KEY])
    else:
        campaign = _campaign_from_options(config)
    config.stash[_CAMPAIGN] = campaign
    if campaign is not None:
        who = f"worker {config.workerinput['workerid']}" if _is_worker(config) else f"pytest pid {os.getpid()}"
        config.stash[_CLAIM] = BenchClaim(campaign, who)
        if not _is_worker(config):
            config.pluginmanager.register(_ResultsPerBench(config, campaign), "benchkit-results-per-bench")


@pytest.hookimpl(optionalhook=True)
def pytest_configure_node(node):
    """pytest-xdist, in the controller: the workers get the campaign as
    data, so that a worker on another host needs no copy of the inventory."""
    campaign = node.config.stash.get(_CAMPAIGN, None)
    if campaign is not None:
        node.workerinput[_WORKER_INPUT_KEY] = campaign.to_plain()


def pytest_unconfigure(config):
    claim = config.stash.get(_CLAIM, None)
    if claim is not None:
        claim.release()


def pytest_report_header(config):
    campaign = config.stash.get(_CAMPAIGN, None)
    firmware = config.getoption("dut_firmware") or benchkit.SAMPLE_FIRMWARE
    if campaign is None:
        settings = config.getoption("dut_settings") or "the transport's default (the virtual DUT)"
        return f"benchkit {benchkit.__version__}: DUT settings {settings}, firmware {firmware}"
    labels = config.getoption("bench_labels")
    lines = [f"benchkit {benchkit.__version__}: campaign {campaign.campaign_id} on {len(campaign.benches)} benches "
             f"of {campaign.source}{f' with labels {labels}' if labels else ''} "
             f"({', '.join(b.name for b in campaign.benches)}), locks in {campaign.lock_folder}, "
             f"default firmware {firmware}"]
    workers = config.getoption("numprocesses", None)
    spare = workers - len(campaign.benches) if isinstance(workers, int) else 0
    if spare > 0:
        lines.append(f"benchkit: {workers} workers for {len(campaign.benches)} benches: {spare} of them wait for a "
                     f"bench to come free (up to {campaign.wait_seconds:g} s)")
    return lines


class _ResultsPerBench:
    """In the process that reports (the controller, or a run without
    workers): the tests by bench, and the summary at the end."""

    def __init__(self, config, campaign):
        self.config = config
        self.campaign = campaign
        self.results = BenchResults()

    def pytest_runtest_logreport(self, report):
        self.results.add(report)

    def pytest_terminal_summary(self, terminalreporter):
        terminalreporter.write_sep("=", "benchkit: results per bench")
        for line in summary_lines(self.results, self.campaign.benches, self.campaign.down_benches(),
                                  every_test=self.config.getoption("verbose") > 0):
            terminalreporter.write_line(line)

    def pytest_unconfigure(self, config):
        shutil.rmtree(self.campaign.down_folder, ignore_errors=True)


def _worker_bench(request):
    """The bench of this process: the one it holds (taken now if it holds
    none), or without --benches the one --dut-settings describes."""
    claim = request.config.stash.get(_CLAIM, None)
    if claim is None:
        return inventory.Bench("default", request.config.getoption("dut_settings"))
    try:
        bench = claim.take()
    except NoFreeBench as error:
        pytest.fail(str(error), pytrace=False)
    if ("bench", bench.name) not in request.node.user_properties:
        request.node.user_properties.append(("bench", bench.name))
    return bench


def _open_on_bench(request, open_one):
    """open_one(bench) on this process's bench.  With --benches, a bench
    whose transport does not open is marked down for the campaign and the
    next free bench is tried."""
    while True:
        bench = _worker_bench(request)
        claim = request.config.stash.get(_CLAIM, None)
        # A transport left open in this process is the process's fault, not the bench's.
        other_open = _benchkit.transport_is_open()
        try:
            return open_one(bench)
        except benchkit.TransportError as error:
            if claim is None or other_open:
                raise
            claim.mark_down(f"its transport did not open: {error}")
            request.node.user_properties.remove(("bench", bench.name))


# The fixtures that open a connection to the bench.
_CONNECTING_FIXTURES = ("dut", "transport", "eeprom")


@pytest.fixture
def bench(request):
    """The bench the test runs on (a benchkit.inventory.Bench): in a test
    that also connects to it, the bench it connected to."""
    for name in _CONNECTING_FIXTURES:
        if name in request.fixturenames:
            request.getfixturevalue(name)
    return _worker_bench(request)


@pytest.fixture
def dut(request):
    """The DUT of the bench, connected and running its firmware (the
    bench's, else --dut-firmware, else the sample firmware)."""
    def connect(on):
        return benchkit.Dut(firmware=on.firmware or request.config.getoption("dut_firmware"), settings=on.settings)

    with _open_on_bench(request, connect) as connected:
        yield connected


@pytest.fixture
def transport(request):
    """The bench's transport (the DUT's, when the test uses dut)."""
    if "dut" in request.fixturenames:
        yield request.getfixturevalue("dut").transport
        return
    with _open_on_bench(request, lambda on: benchkit.Transport(settings=on.settings)) as opened:
        yield opened


@pytest.fixture
def eeprom(request):
    """The EEPROM of the bench's Wi-Fi chip, closed after the test."""
    with _open_on_bench(request, lambda on: benchkit.Eeprom(settings=on.settings)) as opened:
        yield opened
