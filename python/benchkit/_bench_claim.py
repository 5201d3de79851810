"""A worker's hold on one bench of a campaign: an exclusive lock per bench
in the lock folder, and the campaign's marks of benches found down.

Locks are ``flock`` locks on ``FOLDER/NAME.lock``; the file names its
holder.  The kernel drops a lock when its process ends, however it ends, so
a worker that dies frees its bench.  Every campaign on one inventory uses
the same folder, so two campaigns never share a DUT.  A bench whose connect
failed is marked in ``FOLDER/down-CAMPAIGN/NAME`` (the reason): no worker
of that campaign takes it again.
"""
import dataclasses
import fcntl
import os
import socket
import time

from .inventory import Bench

# How often a worker that waits for a free bench tries the locks again.
POLL_SECONDS = 0.05


class NoFreeBench(Exception):
    """No bench could be taken: every one is held or down."""


@dataclasses.dataclass(frozen=True)
class Campaign:
    """What every process of a campaign shares: the benches it may use, the
    lock folder, its id, and how long a worker waits for a free bench."""

    benches: tuple[Bench, ...]
    lock_folder: str
    campaign_id: str
    wait_seconds: float
    source: str = "the inventory"

    @property
    def down_folder(self):
        return os.path.join(self.lock_folder, f"down-{self.campaign_id}")

    def down_benches(self):
        """{name: reason} of the benches this campaign found down."""
        found = {}
        for bench in self.benches:
            try:
                with open(os.path.join(self.down_folder, bench.name), encoding="utf-8") as file:
                    found[bench.name] = file.read()
            except FileNotFoundError:
                continue
        return found

    def to_plain(self):
        """The campaign as plain data (for the workers' start message)."""
        return dataclasses.asdict(self)

    @classmethod
    def from_plain(cls, plain):
        benches = tuple(Bench(**dict(b, labels=tuple(b["labels"]))) for b in plain["benches"])
        return cls(**dict(plain, benches=benches))


def _write_whole(path, text):
    """Writes ``text`` to ``path`` through a temporary file renamed over it."""
    temporary = f"{path}.{os.getpid()}.tmp"
    with open(temporary, "w", encoding="utf-8") as file:
        file.write(text)
    os.replace(temporary, path)


class BenchLock:
    """The lock of one bench, held while the object holds its descriptor."""

    def __init__(self, folder, name):
        self.path = os.path.join(folder, f"{name}.lock")
        self._fd = None

    def try_take(self, holder):
        """Takes the lock if it is free and writes ``holder`` into it; False
        when another open file (any process) holds it."""
        fd = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o666)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            os.close(fd)
            return False
        os.ftruncate(fd, 0)
        os.pwrite(fd, holder.encode(), 0)
        self._fd = fd
        return True

    def holder(self):
        """Who holds the lock, as its holder wrote it ("" when unknown)."""
        try:
            with open(self.path, encoding="utf-8", errors="replace") as file:
                return file.read().strip()
        except OSError:
            return ""

    def release(self):
        if self._fd is not None:
            os.close(self._fd)
            self._fd = None


class BenchClaim:
    """The bench one worker holds for its whole life (or until the bench is
    found down, when it takes another)."""

    def __init__(self, campaign, who, clock=time.monotonic, sleep=time.sleep):
        self.campaign = campaign
        self.who = who
        self._clock = clock  # the waits' clock and sleep: tests give their own
        self._sleep = sleep
        self.bench = None
        self._lock = None
        self._waited_in_vain = False

    def _holder_text(self):
        return (f"pid {os.getpid()} on {socket.gethostname()}, {self.who} of campaign {self.campaign.campaign_id}, "
                f"since {time.strftime('%H:%M:%S')}")

    def take(self):
        """The worker's bench: the one it holds, or the first free bench that
        is not down, waited for up to the campaign's wait (only once: after a
        wait in vain, later calls try once).  Raises NoFreeBench saying what
        holds each bench."""
        if self.bench is not None:
            return self.bench
        wait = 0.0 if self._waited_in_vain else self.campaign.wait_seconds
        deadline = self._clock() + wait
        while True:
            down = self.campaign.down_benches()
            candidates = [bench for bench in self.campaign.benches if bench.name not in down]
            if not candidates:
                raise NoFreeBench(self._explain(down, "every bench of the campaign is down"))
            for bench in candidates:
                lock = BenchLock(self.campaign.lock_folder, bench.name)
                try:
                    taken = lock.try_take(self._holder_text())
                except OSError as error:
                    raise NoFreeBench(f"{self.who} cannot use the lock {lock.path}: {error.strerror}; everyone who "
                                      "runs campaigns on these benches needs to write the lock folder "
                                      "(--bench-locks)") from None
                if taken:
                    self.bench, self._lock = bench, lock
                    return bench
            if self._clock() >= deadline:
                self._waited_in_vain = True
                raise NoFreeBench(self._explain(down, f"no bench came free within {wait:g} s (--bench-wait)"))
            self._sleep(POLL_SECONDS)

    def _explain(self, down, what):
        states = []
        for bench in self.campaign.benches:
            if bench.name in down:
                states.append(f"{bench.name}: down in this campaign ({down[bench.name]})")
            else:
                holder = BenchLock(self.campaign.lock_folder, bench.name).holder()
                states.append(f"{bench.name}: held by {holder or 'another process'}")
        return (f"{self.who} has no bench: {what}; of the {len(self.campaign.benches)} benches of "
                f"{self.campaign.source}: " + "; ".join(states) + f" (locks in {self.campaign.lock_folder})")

    def mark_down(self, reason):
        """Marks the held bench down for the campaign, with ``reason``, and
        lets it go; the next take() chooses another."""
        os.makedirs(self.campaign.down_folder, exist_ok=True)
        _write_whole(os.path.join(self.campaign.down_folder, self.bench.name), f"{reason} (found by {self.who})")
        self.release()

    def release(self):
        if self._lock is not None:
            self._lock.release()
        self.bench, self._lock = None, None
