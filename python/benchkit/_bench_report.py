"""Results per bench: each test's outcome, time and bench, gathered from the
test reports (the bench is the report's user property "bench"), and the
tables the terminal summary shows."""
import dataclasses

NO_BENCH = "(none)"
OUTCOMES = ("passed", "failed", "error", "skipped")
# When phases disagree, the worse outcome stands.
_RANK = {"passed": 0, "skipped": 1, "failed": 2, "error": 3}


@dataclasses.dataclass
class RunResult:
    nodeid: str
    bench: str = NO_BENCH
    outcome: str = "passed"
    seconds: float = 0.0


def _phase_outcome(report):
    if report.passed:
        return "passed"
    if report.skipped:
        return "skipped"
    # A failed setup or teardown is an error; a failed call, or a worker
    # that crashed in the test, a failure.
    return "error" if report.when in ("setup", "teardown") else "failed"


class BenchResults:
    """The tests of a campaign by bench, from their setup, call and teardown
    reports."""

    def __init__(self):
        self.tests = {}

    def add(self, report):
        result = self.tests.setdefault(report.nodeid, RunResult(report.nodeid))
        result.seconds += report.duration
        for name, value in report.user_properties:
            if name == "bench":
                result.bench = str(value)
        outcome = _phase_outcome(report)
        if _RANK[outcome] > _RANK[result.outcome]:
            result.outcome = outcome

    def per_bench(self):
        """{bench: {outcome: count, ..., "seconds": total}} in the order benches first ran a test."""
        table = {}
        for result in self.tests.values():
            row = table.setdefault(result.bench, dict.fromkeys(OUTCOMES, 0) | {"seconds": 0.0})
            row[result.outcome] += 1
            row["seconds"] += result.seconds
        return table


def _columns(rows, right):
    """Rows of cells as aligned lines; columns in ``right`` align right."""
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    return ["  ".join(cell.rjust(w) if i in right else cell.ljust(w) for i, (cell, w) in enumerate(zip(row, widths)))
            .rstrip() for row in rows]


def summary_lines(results, benches, down, every_test):
    """The summary's lines: one per bench (passed, failed, errors, skipped,
    time), the benches found down with their reasons, and the tests with
    their bench (every test, or those that did not pass)."""
    table = results.per_bench()
    names = [bench.name for bench in benches if bench.name in table or bench.name in down]
    names += [name for name in table if name not in names]
    rows = [("bench", "passed", "failed", "errors", "skipped", "time")]
    for name in names:
        row = table.get(name, dict.fromkeys(OUTCOMES, 0) | {"seconds": 0.0})
        rows.append((name, *(str(row[o]) for o in OUTCOMES), f"{row['seconds']:.2f} s"))
    lines = _columns(rows, right={1, 2, 3, 4, 5})
    lines += [f"{name} is down for this campaign: {reason}" for name, reason in down.items()]
    shown = [r for r in results.tests.values() if every_test or r.outcome in ("failed", "error")]
    if shown:
        lines.append("")
        lines += _columns([("outcome", "bench", "time", "test")] +
                          [(r.outcome.upper(), r.bench, f"{r.seconds:.2f} s", r.nodeid) for r in shown], right={2})
    return lines
