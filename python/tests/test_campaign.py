"""Campaigns over a bench inventory with pytest-xdist: one bench per worker,
benches down at the start, two campaigns on one inventory at once, a
worker that dies, the bench in each report and the summary per bench.  The
benches are virtual DUTs in the workers' own processes, told apart by their
SIMSEED; each campaign is a pytest process of its own."""
import pathlib
import re
import time
import xml.etree.ElementTree as ElementTree

import pytest

from conftest import finish, run_pytest, start_pytest

PLUGIN = ("-p", "benchkit.pytest_plugin")

# Each test notes which bench its worker runs it on, and checks that the
# DUT is that bench's: its seed is the bench's.
PLAN = '''
import os, pathlib, pytest

def note(bench):
    notes = pathlib.Path(__file__).parent / "notes"
    notes.mkdir(exist_ok=True)
    with open(notes / os.environ.get("PYTEST_XDIST_WORKER", "main"), "a") as file:
        file.write(bench.name + "\\n")

def test_that_fails(dut, bench):
    note(bench)
    assert False, "on purpose"

@pytest.mark.parametrize("case", range(8))
def test_on_the_bench(bench, dut, case):
    note(bench)
    assert dut.transport.getvar("SIMSEED") == bench.settings.partition("SIMSEED=")[2]
'''


def inventory(folder, *settings, labels=None):
    """An inventory of benches b1, b2, ... with these settings."""
    entries = [f'[[bench]]\nname = "b{n}"\nsettings = "{s}"\nlabels = {labels or ["uwb"]!r}\n'
               for n, s in enumerate(settings, start=1)]
    path = folder / "benches.toml"
    path.write_text("\n".join(entries).replace("'", '"'))
    return path


def write_plan(folder, text=PLAN):
    folder.mkdir(exist_ok=True)
    (folder / "test_plan.py").write_text(text)
    return folder


def notes(folder):
    """{worker: [bench of each of its tests]}."""
    return {path.name: path.read_text().split() for path in (folder / "notes").iterdir()}


def summary(output):
    """{bench: (passed, failed, errors, skipped)} of the summary per bench."""
    section = output.split("benchkit: results per bench", 1)[1]
    rows = re.findall(r"^(\S+) +(\d+) +(\d+) +(\d+) +(\d+) +[\d.]+ s$", section, re.MULTILINE)
    return {name: tuple(map(int, counts)) for name, *counts in rows}


SEEDS = ["SPITRANS=SIM SIMSEED=11", "SPITRANS=SIM SIMSEED=12", "SPITRANS=SIM SIMSEED=13"]


def test_each_worker_runs_on_a_bench_of_its_own_and_reports_name_it(tmp_path):
    benches = inventory(tmp_path, *SEEDS)
    plan = write_plan(tmp_path / "plan")
    code, output = run_pytest(plan, *PLUGIN, "-n", "3", "-v", "--benches", str(benches), "--junitxml", "out.xml")
    assert code == 1, output
    assert "1 failed, 8 passed" in output
    by_worker = notes(plan)
    assert all(len(set(used)) == 1 for used in by_worker.values()), by_worker
    held = [used[0] for used in by_worker.values()]
    assert len(held) == len(set(held)), by_worker
    cases = ElementTree.parse(plan / "out.xml").getroot().iter("testcase")
    properties = {case.get("name"): [(p.get("name"), p.get("value")) for p in case.iter("property")] for case in cases}
    assert len(properties) == 9 and all(len(found) == 1 and found[0][0] == "bench" for found in properties.values())
    counts = summary(output)
    assert set(counts) == set(held)
    assert [sum(column) for column in zip(*counts.values())] == [8, 1, 0, 0]
    assert re.search(r"^FAILED +b\d +[\d.]+ s +\S*test_plan.py::test_that_fails$", output, re.MULTILINE), output
    passed = re.findall(r"^PASSED +b\d +[\d.]+ s +\S*test_plan.py::test_on_the_bench\[\d\]$", output, re.MULTILINE)
    assert len(passed) == 8


@pytest.mark.parametrize(
    "settings, arguments, expected, down",
    [
        (["SPITRANS=SIM SIMBOGUS=1", SEEDS[0]], [], {"b1": (0, 0, 0, 0), "b2": (8, 1, 0, 0)},
         {"b1": "unknown setting 'SIMBOGUS'"}),
        (["SPITRANS=SIM SIMBOGUS=1", "SPITRANS=SIM SIMSEED=x"], ["-n", "2"],
         {"b1": (0, 0, 0, 0), "b2": (0, 0, 0, 0), "(none)": (0, 0, 9, 0)},
         {"b1": "unknown setting 'SIMBOGUS'", "b2": "SIMSEED"}),
    ],
    ids=["first_bench_down", "every_bench_down"],
)
def test_a_bench_down_at_the_start_is_left_for_the_others(tmp_path, settings, arguments, expected, down):
    benches = inventory(tmp_path, *settings)
    plan = write_plan(tmp_path / "plan")
    code, output = run_pytest(plan, *PLUGIN, *arguments, "--benches", str(benches))
    assert code == 1, output
    assert summary(output) == expected, output
    for name, reason in down.items():
        assert re.search(rf"^{name} is down for this campaign: its transport did not open: .*{reason}", output,
                         re.MULTILINE), output
    if "(none)" in expected:
        assert "has no bench: every bench of the campaign is down" in output


def test_two_campaigns_at_once_hold_two_benches_and_a_third_waits_in_vain(tmp_path):
    benches = inventory(tmp_path, *SEEDS[:2])
    # Each campaign's test says which bench it holds, then holds it until told to end.
    plan = '''
import os, pathlib, time

def test_hold(bench):
    here = pathlib.Path(__file__).parent
    (here.parent / (here.name + ".bench")).write_text(bench.name)
    deadline = time.monotonic() + 60
    while not (here.parent / "end").exists():
        assert time.monotonic() < deadline, "never told to end"
        time.sleep(0.02)
'''
    campaigns = {name: start_pytest(write_plan(tmp_path / name, plan), *PLUGIN, "-n", "1", "--benches", str(benches))
                 for name in ("a", "b")}
    try:
        deadline = time.monotonic() + 60
        while not all((tmp_path / f"{name}.bench").exists() for name in campaigns):
            assert time.monotonic() < deadline and all(c.poll() is None for c in campaigns.values()), \
                [finish(c, 5) for c in campaigns.values()]
            time.sleep(0.02)
        assert {(tmp_path / f"{name}.bench").read_text() for name in campaigns} == {"b1", "b2"}
        third = write_plan(tmp_path / "c", "def test_hold(bench):\n    pass\n")
        code, output = run_pytest(third, *PLUGIN, "--benches", str(benches), "--bench-wait", "0.3")
        assert code == 1 and "1 error" in output, output
        assert re.search(r"has no bench: no bench came free within 0.3 s \(--bench-wait\); of the 2 benches of "
                         r".*benches.toml: b1: held by pid \d+ on .*, worker gw0 of campaign \w+, since "
                         r"[\d:]+; b2: held by pid", output), output
    finally:
        (tmp_path / "end").touch()
        results = {name: finish(process) for name, process in campaigns.items()}
    for code, output in results.values():
        assert code == 0 and "1 passed" in output, output


def test_a_worker_that_dies_frees_its_bench_for_the_next(tmp_path):
    benches = inventory(tmp_path, SEEDS[0])
    plan = write_plan(tmp_path / "plan", PLAN.replace("assert False, \"on purpose\"", "os._exit(3)"))
    code, output = run_pytest(plan, *PLUGIN, "-n", "1", "--benches", str(benches))
    assert code == 1, output
    assert re.search(r"worker 'gw0' crashed while running '\S*test_plan.py::test_that_fails'", output), output
    assert "replacing crashed worker gw0" in output and "1 failed, 8 passed" in output
    assert summary(output) == {"b1": (8, 1, 0, 0)}


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["--benches", "nothing.toml"], r"ERROR: nothing.toml: cannot read the inventory"),
        (["--benches", "bad.toml"], r"ERROR: bad.toml:3: bench 'b1': settings must begin with SPITRANS=KIND"),
        (["--benches", "benches.toml", "--bench-labels", "wifi"],
         r"ERROR: no bench of benches.toml carries the labels wifi \(labels there: uwb\)"),
        (["--benches", "benches.toml", "--dut-settings", "SPITRANS=SIM"], r"ERROR: --dut-settings and --benches "
                                                                          r"exclude each other"),
        (["--benches", "benches.toml", "--bench-wait", "-1"], r"ERROR: --bench-wait '-1' is not a number of seconds "
                                                              r"from 0 to 86400"),
        (["--bench-labels", "uwb"], r"ERROR: --bench-labels needs --benches FILE"),
        (["--benches", "benches.toml", "--bench-locks", "benches.toml/locks"],
         r"ERROR: --bench-locks: cannot make the lock folder 'benches.toml/locks': Not a directory"),
    ],
    ids=["missing_inventory", "bad_entry", "no_bench_with_labels", "dut_settings_too", "bad_wait",
         "labels_without_inventory", "lock_folder_not_made"],
)
def test_campaign_options_that_cannot_work_stop_pytest_with_the_reason(tmp_path, arguments, message):
    inventory(tmp_path, SEEDS[0])
    (tmp_path / "bad.toml").write_text('[[bench]]\nname = "b1"\nsettings = "SIMSEED=1"\n')
    write_plan(tmp_path)
    code, output = run_pytest(tmp_path, *PLUGIN, *arguments)
    assert code == 4, output
    assert re.search(message, output), output


def test_labels_choose_the_benches_and_the_header_names_them_and_the_workers_that_wait(tmp_path):
    path = tmp_path / "benches.toml"
    path.write_text(f'[[bench]]\nname = "uwb-1"\nsettings = "{SEEDS[0]}"\nlabels = ["uwb"]\n'
                    f'[[bench]]\nname = "usb-1"\nsettings = "{SEEDS[1]}"\nlabels = ["uwb", "usb"]\n')
    plan = write_plan(tmp_path / "plan")
    code, output = run_pytest(plan, *PLUGIN, "-n", "2", "--benches", str(path), "--bench-labels", "usb")
    assert code == 1, output
    assert re.search(r"campaign \w+ on 1 benches of .*benches.toml with labels usb \(usb-1\), locks in "
                     rf"{re.escape(str(tmp_path / '.benchkit-locks'))}", output), output
    assert "benchkit: 2 workers for 1 benches: 1 of them wait for a bench to come free (up to 300 s)" in output
    assert summary(output) == {"usb-1": (8, 1, 0, 0)}
    assert pathlib.Path(tmp_path / ".benchkit-locks" / "usb-1.lock").exists()
