"""Holding benches: one holder per bench lock, waits on a test clock, locks
freed by the kernel when their process dies, benches marked down."""
import subprocess
import sys

import pytest

from benchkit._bench_claim import POLL_SECONDS, BenchClaim, BenchLock, Campaign, NoFreeBench
from benchkit.inventory import Bench

BENCHES = (Bench("b1", "SPITRANS=SIM", labels=("uwb",)), Bench("b2", "SPITRANS=SIM SIMSEED=2"))


class TestClock:
    """A clock that moves only when the claim sleeps; ``on_sleep`` runs at
    each sleep."""

    __test__ = False

    def __init__(self, on_sleep=lambda: None):
        self.now = 0.0
        self.sleeps = 0
        self.on_sleep = on_sleep

    def sleep(self, seconds):
        self.sleeps += 1
        self.now += seconds
        self.on_sleep()


@pytest.fixture
def campaign(tmp_path):
    return Campaign(BENCHES, str(tmp_path), "c1", wait_seconds=2.0, source="benches.toml")


def claim_of(campaign, who, clock=None):
    clock = clock or TestClock()
    return BenchClaim(campaign, who, clock=lambda: clock.now, sleep=clock.sleep)


def test_each_bench_has_one_holder_and_a_third_waits_in_vain(campaign):
    first, second = claim_of(campaign, "worker gw0"), claim_of(campaign, "worker gw1")
    assert [first.take().name, second.take().name] == ["b1", "b2"]
    assert first.take().name == "b1"  # a worker keeps its bench
    clock = TestClock()
    with pytest.raises(NoFreeBench) as refused:
        claim_of(campaign, "worker gw2", clock).take()
    assert clock.now >= 2.0 and clock.sleeps == round(2.0 / POLL_SECONDS)
    text = str(refused.value)
    assert text.startswith("worker gw2 has no bench: no bench came free within 2 s (--bench-wait); "
                           "of the 2 benches of benches.toml: b1: held by pid ")
    assert "worker gw0 of campaign c1, since " in text and "b2: held by pid " in text
    assert text.endswith(f"(locks in {campaign.lock_folder})")


def test_a_bench_let_go_during_the_wait_is_taken(campaign):
    holder = claim_of(campaign, "worker gw0")
    holder.take()
    other = claim_of(campaign, "worker gw1")
    other.take()
    clock = TestClock(on_sleep=lambda: clock.sleeps == 3 and holder.release())
    assert claim_of(campaign, "worker gw2", clock).take().name == "b1"
    assert clock.sleeps == 3


def test_after_a_wait_in_vain_later_takes_try_once(campaign):
    holders = [claim_of(campaign, "worker gw0"), claim_of(campaign, "worker gw1")]
    for holder in holders:
        holder.take()
    clock = TestClock()
    late = claim_of(campaign, "worker gw2", clock)
    with pytest.raises(NoFreeBench):
        late.take()
    sleeps = clock.sleeps
    with pytest.raises(NoFreeBench, match="no bench came free within 0 s"):
        late.take()
    assert clock.sleeps == sleeps
    holders[1].release()
    assert late.take().name == "b2"


def test_the_lock_of_a_killed_process_is_free(campaign):
    lock = BenchLock(campaign.lock_folder, "b1")
    holder = subprocess.Popen(
        [sys.executable, "-c",
         "import sys; from benchkit._bench_claim import BenchLock\n"
         f"assert BenchLock({campaign.lock_folder!r}, 'b1').try_take('pid of the child')\n"
         "print('held', flush=True); sys.stdin.read()"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline() == "held\n"
        assert not lock.try_take("me")
        assert lock.holder() == "pid of the child"
    finally:
        holder.kill()
        holder.wait(timeout=30)
    assert lock.try_take("me")
    lock.release()


def test_a_bench_marked_down_is_not_taken_again_in_the_campaign(campaign, tmp_path):
    first = claim_of(campaign, "worker gw0")
    assert first.take().name == "b1"
    first.mark_down("its transport did not open: refused")
    assert first.bench is None and BenchLock(campaign.lock_folder, "b1").try_take("free again")
    assert campaign.down_benches() == {"b1": "its transport did not open: refused (found by worker gw0)"}
    assert claim_of(campaign, "worker gw1").take().name == "b2"
    another_campaign = Campaign(BENCHES, campaign.lock_folder, "c2", 0.0)
    assert another_campaign.down_benches() == {}


def test_when_every_bench_is_down_the_claim_fails_at_once(campaign):
    claim = claim_of(campaign, "worker gw0")
    for _ in BENCHES:
        claim.take()
        claim.mark_down("gone")
    clock = TestClock()
    with pytest.raises(NoFreeBench, match=r"every bench of the campaign is down; .*b1: down in this campaign "
                                          r"\(gone \(found by worker gw0\)\); b2: down"):
        claim_of(campaign, "worker gw1", clock).take()
    assert clock.sleeps == 0


def test_a_campaign_travels_to_the_workers_as_plain_data(campaign):
    assert Campaign.from_plain(campaign.to_plain()) == campaign


def test_a_lock_that_cannot_be_opened_says_which_and_why(campaign, tmp_path):
    (tmp_path / "b1.lock").mkdir()
    with pytest.raises(NoFreeBench, match=rf"worker gw0 cannot use the lock {tmp_path / 'b1.lock'}: Is a directory; "
                                          r"everyone who runs campaigns .* \(--bench-locks\)"):
        claim_of(campaign, "worker gw0").take()
