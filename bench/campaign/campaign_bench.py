#!/usr/bin/python3
"""Campaigns on local benches (scripts/local_benches.sh), with their targets:

- the example campaign (examples/python/campaign) on 4 benches with -n 4
  against the same campaign on one bench with -n 1: at most 0.35 times its
  time (its tests wait on the DUT, so the machine's cores are not the limit);
- a campaign of 200 tests on 8 benches with -n 8 loses no result (200
  passed, each with its bench in the JUnit XML) and never runs two workers
  on one bench: every client port in a daemon's log is one that a single
  worker found its own connection to that daemon using.

    /usr/bin/python3 bench/campaign/campaign_bench.py [BUILD_DIR]

BUILD_DIR (default build) holds bin/quellinkd and the package in python/.
Exits 1 when a target is missed.
"""
import collections
import os
import pathlib
import re
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

TOP = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = TOP / "examples" / "python" / "campaign"
RATIO_TARGET = 0.35
MANY_TESTS = 200

# The 200-test plan.  Each test notes, while its DUT is connected, the
# local port of its connection to the bench's daemon (from /proc), so that
# the daemons' logs can be checked against the workers.
MANY_PLAN = '''
import os, pathlib, time, pytest

def own_ports_to(port):
    inodes = set()
    for fd in os.listdir("/proc/self/fd"):
        target = os.readlink(f"/proc/self/fd/{fd}") if os.path.islink(f"/proc/self/fd/{fd}") else ""
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    found = []
    for line in open("/proc/self/net/tcp").readlines()[1:]:
        fields = line.split()
        local, remote, inode = fields[1], fields[2], fields[9]
        if inode in inodes and int(remote.split(":")[1], 16) == port:
            found.append(int(local.split(":")[1], 16))
    return found

@pytest.mark.parametrize("case", range(%d))
def test_case(dut, bench, case):
    port = int(bench.settings.partition("SPIREMOTEPORT=")[2].split()[0])
    with open(pathlib.Path(__file__).with_name("ports") / os.environ["PYTEST_XDIST_WORKER"], "a") as notes:
        for local in own_ports_to(port):
            notes.write(f"{bench.name} {local}\\n")
    words = [(case * 7 + k) & 0xFFFF for k in range(16)]
    dut.transport.write(0x1000, words, verify=True)
    assert dut.transport.read(0x1000, 16).tolist() == words
    # A short reception: the daemons log at most 20 lines a second, and a
    # test is two of them.
    dut.init_radio()
    dut.tx_set_params(interval=1000, band_group=1, tfc=1, length=100, dest_addr=0xFFFF, src_addr=1)
    dut.rx_start(band_group=1, tfc=1, src_addr=1, dest_addr=0xFFFF)
    time.sleep(0.15)
    assert dut.rx_read().count_total > 100
    dut.deinit_radio()
''' % MANY_TESTS


class LocalBenches:
    """scripts/local_benches.sh COUNT FOLDER, running until close()."""

    def __init__(self, build, count, folder):
        self.folder = pathlib.Path(folder)
        env = dict(os.environ, QUELLINKD=str(build / "bin" / "quellinkd"))
        self.process = subprocess.Popen([str(TOP / "scripts" / "local_benches.sh"), str(count), str(folder)],
                                        env=env, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if "benches serving" not in line:
            self.close()
            sys.exit(f"campaign_bench: scripts/local_benches.sh did not start its benches: {line!r}")
        self.inventory = self.folder / "benches.toml"

    def close(self):
        self.process.send_signal(signal.SIGINT)
        self.process.wait(timeout=30)

    def logs(self):
        return {log.parent.name: log.read_text() for log in self.folder.glob("bench-*/quellinkd.log")}


def run_campaign(build, folder, *arguments):
    """pytest with the plugin in `folder`; its seconds, exit code and output."""
    env = dict(os.environ, PYTHONPATH=str(build / "python"), PYTHONDONTWRITEBYTECODE="1")
    started = time.monotonic()
    result = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", *arguments], cwd=folder,
                            env=env, capture_output=True, text=True, timeout=600)
    return time.monotonic() - started, result.returncode, result.stdout + result.stderr


def example_ratio(build, scratch):
    benches = LocalBenches(build, 4, scratch / "four")
    try:
        times = {}
        for workers in (1, 4):
            seconds, code, output = run_campaign(build, scratch, "-n", str(workers), "--benches",
                                                 str(benches.inventory), str(EXAMPLE))
            if code != 0:
                print(output)
                sys.exit(f"campaign_bench: the example campaign failed with -n {workers}")
            times[workers] = seconds
    finally:
        benches.close()
    ratio = times[4] / times[1]
    print(f"example campaign: {times[1]:.2f} s on 1 bench (-n 1), {times[4]:.2f} s on 4 benches (-n 4): "
          f"ratio {ratio:.3f} (target at most {RATIO_TARGET})")
    return ratio <= RATIO_TARGET


def many_tests_checked(build, scratch):
    plan = scratch / "many"
    (plan / "ports").mkdir(parents=True)
    (plan / "test_many.py").write_text(MANY_PLAN)
    benches = LocalBenches(build, 8, scratch / "eight")
    try:
        seconds, code, output = run_campaign(build, plan, "-p", "benchkit.pytest_plugin", "-n", "8", "--benches",
                                             str(benches.inventory), "--junitxml", "many.xml")
    finally:
        benches.close()
    faults = []
    cases = list(ElementTree.parse(plan / "many.xml").getroot().iter("testcase"))
    passed = [c for c in cases if not list(c.iter("failure")) + list(c.iter("error")) + list(c.iter("skipped"))]
    on_bench = collections.Counter(p.get("value") for c in cases for p in c.iter("property")
                                   if p.get("name") == "bench")
    if code != 0 or len(cases) != MANY_TESTS or len(passed) != MANY_TESTS or sum(on_bench.values()) != MANY_TESTS:
        faults.append(f"{len(passed)} of {len(cases)} results passed, {sum(on_bench.values())} name a bench, "
                      f"{MANY_TESTS} expected (exit {code})")
    # Which worker each client port of each bench belongs to.
    owners = {}
    for notes in (plan / "ports").iterdir():
        for line in notes.read_text().split("\n"):
            if line:
                bench, port = line.split()
                owners[(bench, int(port))] = notes.name
    for bench, log in sorted(benches.logs().items()):
        ports = [int(p) for p in re.findall(r"client 127\.0\.0\.1:(\d+) connected", log)]
        if "log lines left out" in log:
            faults.append(f"{bench}: its daemon left log lines out, so its clients cannot all be checked")
        workers = {owners.get((bench, port), "a client no worker noted") for port in ports}
        if len(ports) != on_bench[bench]:
            faults.append(f"{bench}: {len(ports)} connections in its log, {on_bench[bench]} tests in the results")
        if len(workers) > 1:
            faults.append(f"{bench}: served {', '.join(sorted(workers))}")
        print(f"{bench}: {len(ports)} connections, all from {', '.join(sorted(workers)) or 'no worker'}")
    print(f"200 tests on 8 benches: {seconds:.2f} s, {len(passed)} passed, "
          f"{'; '.join(faults) if faults else 'no result lost, one worker per bench'}")
    if faults:
        print(output[-3000:])
    return not faults


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else TOP / "build").resolve()
    if not (build / "bin" / "quellinkd").exists() or not (build / "python" / "benchkit").exists():
        sys.exit(f"campaign_bench: {build} has no bin/quellinkd or python/benchkit; build the tree first")
    with tempfile.TemporaryDirectory(prefix="campaign-bench-") as scratch:
        met = [example_ratio(build, pathlib.Path(scratch)), many_tests_checked(build, pathlib.Path(scratch))]
    return 0 if all(met) else 1


if __name__ == "__main__":
    sys.exit(main())
