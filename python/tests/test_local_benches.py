"""Local benches from scripts/local_benches.sh: quellinkd daemons on
loopback ports and their inventory, stopped by Ctrl-C; campaigns on them:
the example campaign on four, and a bench that goes down mid-campaign."""
import os
import pathlib
import re
import signal
import subprocess

import pytest

import benchkit
from benchkit import inventory
from conftest import SOURCE_DIR, run_pytest

SCRIPT = SOURCE_DIR / "scripts" / "local_benches.sh"
QUELLINKD = pathlib.Path(benchkit.__file__).resolve().parents[2] / "bin" / "quellinkd"
EXAMPLE = SOURCE_DIR / "examples" / "python" / "campaign"


def start_script(*arguments, **env):
    return subprocess.Popen([str(SCRIPT), *arguments], env={**os.environ, "QUELLINKD": str(QUELLINKD), **env},
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


@pytest.fixture
def local_benches(tmp_path):
    """start(count): that many local benches in tmp_path/fleet, running
    until the test ends; returns their folder."""
    running = []

    def start(count):
        script = start_script(str(count), str(tmp_path / "fleet"))
        running.append(script)
        line = script.stdout.readline()
        assert f"local_benches.sh: {count} benches serving" in line, script.stderr.read()
        return tmp_path / "fleet"

    yield start
    for script in running:
        script.send_signal(signal.SIGINT)
        script.wait(timeout=30)


def daemon_pids(fleet):
    return [int(path.read_text()) for path in sorted(fleet.glob("bench-*/pid"))]


def is_running(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().split(") ")[1][0] != "Z"
    except FileNotFoundError:
        return False


def test_the_benches_serve_their_inventory_and_ctrl_c_stops_them(tmp_path):
    script = start_script("3", str(tmp_path / "fleet"))
    try:
        assert "3 benches serving" in script.stdout.readline(), script.stderr.read()
        benches = inventory.load(tmp_path / "fleet" / "benches.toml")
        assert [b.name for b in benches] == ["bench-1", "bench-2", "bench-3"]
        assert all(b.labels == ("uwb", "local") and b.firmware.endswith("uwb-sim.xbv") for b in benches)
        ports = [int(re.search(r"SPIREMOTEPORT=(\d+)", b.settings).group(1)) for b in benches]
        assert len(set(ports)) == 3
        for bench in benches:
            with benchkit.Transport(bench.settings) as transport:
                assert transport.read(0xFE81).tolist() == [0x0020]
        pids = daemon_pids(tmp_path / "fleet")
        assert len(pids) == 3 and all(is_running(pid) for pid in pids)
    finally:
        script.send_signal(signal.SIGINT)
        assert script.wait(timeout=30) == 130
    assert "stopped the benches" in script.stderr.read()
    assert not any(is_running(pid) for pid in pids)
    for log in (tmp_path / "fleet").glob("bench-*/quellinkd.log"):
        assert log.read_text().rstrip().endswith("quellinkd: stopped")


def test_each_bench_keeps_its_own_store_files_across_runs(tmp_path, local_benches):
    fleet = tmp_path / "fleet"
    script = start_script("2", str(fleet))
    try:
        assert "2 benches serving" in script.stdout.readline(), script.stderr.read()
        benches = inventory.load(fleet / "benches.toml")
        for k, bench in enumerate(benches, 1):
            with benchkit.Eeprom(bench.settings) as eeprom:
                eeprom.write([0xB000 + k, 0x5AA5], address=0)
    finally:
        script.send_signal(signal.SIGINT)
        assert script.wait(timeout=30) == 130
    for k in (1, 2):
        folder = fleet / f"bench-{k}"
        log = (folder / "quellinkd.log").read_text()
        assert f"the serial flash is kept in {folder / 'flash.bin'}\n" in log, log
        assert f"the EEPROM is kept in {folder / 'eeprom.bin'}\n" in log, log
        kept = (folder / "eeprom.bin").read_bytes()
        assert len(kept) == 8192 * 2 and kept[:4] == bytes([k, 0xB0, 0xA5, 0x5A])
    # The next run of the fleet on the same folder: each DUT shows its own words.
    for k, bench in enumerate(inventory.load(local_benches(2) / "benches.toml"), 1):
        with benchkit.Eeprom(bench.settings) as eeprom:
            assert eeprom.read(0, 2).tolist() == [0xB000 + k, 0x5AA5], bench.name


@pytest.mark.parametrize(
    "arguments, env, message",
    [(["0", "fleet"], {}, "N '0' is not a number of benches from 1 to 64"),
     (["65", "fleet"], {}, "N '65' is not a number of benches from 1 to 64"),
     (["1"], {}, "usage: scripts/local_benches.sh N DIR"),
     (["1", "fleet"], {"BENCH_PORT": "80"}, "BENCH_PORT '80' is not a port from 1024 to 65535"),
     (["1", "fleet"], {"QUELLINKD": "/nonexistent/quellinkd"}, "QUELLINKD '/nonexistent/quellinkd' is not an "
                                                               "executable file")],
    ids=["no_bench", "too_many", "no_folder", "port_below_1024", "no_daemon"],
)
def test_wrong_arguments_are_refused(tmp_path, arguments, env, message):
    script = start_script(*[a if a != "fleet" else str(tmp_path / a) for a in arguments], **env)
    output, errors = script.communicate(timeout=30)
    assert script.returncode == 2 and f"local_benches.sh: {message}" in errors, errors


def test_the_example_campaign_runs_on_four_local_benches(local_benches, tmp_path):
    fleet = local_benches(4)
    code, output = run_pytest(tmp_path, "-n", "4", "--benches", str(fleet / "benches.toml"), str(EXAMPLE))
    assert code == 0, output
    assert "20 passed" in output
    rows = re.findall(r"^(bench-\d) +(\d+) +0 +0 +0 ", output, re.MULTILINE)
    assert sorted(name for name, _ in rows) == ["bench-1", "bench-2", "bench-3", "bench-4"], output
    assert sum(int(passed) for _, passed in rows) == 20


def test_a_bench_that_goes_down_mid_campaign_leaves_its_worker_another(local_benches, tmp_path):
    fleet = local_benches(2)
    (tmp_path / "test_plan.py").write_text(f'''
import os, pathlib, signal, time, pytest

@pytest.mark.parametrize("case", range(3))
def test_before(dut, case):
    assert dut.chip_id == 0x20

def test_the_bench_goes_down(bench):
    pid = int(pathlib.Path({str(fleet)!r}, bench.name, "pid").read_text())
    os.kill(pid, signal.SIGKILL)
    # Its listening socket is closed once the process has ended (a zombie has
    # no command line; a reaped process has no /proc entry at all).
    def running():
        try:
            return bool(pathlib.Path(f"/proc/{{pid}}/cmdline").read_bytes())
        except FileNotFoundError:
            return False
    deadline = time.monotonic() + 30
    while running():
        assert time.monotonic() < deadline, "the daemon did not end"
        time.sleep(0.01)

@pytest.mark.parametrize("case", range(3))
def test_after(dut, case):
    assert dut.chip_id == 0x20
''')
    code, output = run_pytest(tmp_path, "-p", "benchkit.pytest_plugin", "-n", "1",
                              "--benches", str(fleet / "benches.toml"), "test_plan.py")
    assert code == 0, output
    assert "7 passed" in output
    first, second = re.findall(r"^(bench-\d) +(\d) +0 +0 +0 ", output, re.MULTILINE)
    assert (first[1], second[1]) == ("4", "3"), output
    assert re.search(rf"^{first[0]} is down for this campaign: its transport did not open: connect: .*"
                     r"\(found by worker gw0\)$", output, re.MULTILINE), output
