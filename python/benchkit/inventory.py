"""A bench inventory: the benches a test campaign may use, read from a TOML
file of ``[[bench]]`` tables::

    [[bench]]
    name = "bench-7"                      # letters, digits, '.', '_', '-'
    settings = "SPITRANS=REMOTE SPIREMOTEIP=bench-7 SPIREMOTEPORT=10123"
    firmware = "fw/uwb.xbv"               # optional; relative to the file's folder
    labels = ["uwb", "usb"]               # optional: chip kind, adapter, ...

load() refuses a file with a bad entry with InventoryError, which names the
file, the line and the reason; with_labels() keeps the benches that carry
every label asked for.
"""
import dataclasses
import os
import re
import tomllib

from ._transport import ADAPTER_KINDS

TRANSPORT_KINDS = ("SIM",) + ADAPTER_KINDS
BENCH_KEYS = ("name", "settings", "firmware", "labels")
_NAME = re.compile(r"[A-Za-z0-9][A-Za-z0-9._-]{0,63}")
_LABEL = re.compile(r"[A-Za-z0-9][A-Za-z0-9._:-]{0,63}")
_BENCH_HEADER = re.compile(r"\s*\[\[\s*bench\s*\]\]")
_TABLE_HEADER = re.compile(r"\s*\[")
_BENCH_SUBTABLE = re.compile(r"\s*\[\s*bench\s*\.\s*[\"']?([A-Za-z0-9_-]+)")
_KEY_LINE = re.compile(r"""\s*["']?([A-Za-z0-9_-]+)["']?\s*=""")
_TOML_LINE = re.compile(r"\(at line (\d+), column \d+\)")


@dataclasses.dataclass(frozen=True)
class Bench:
    """One bench: its name, its transport settings, the firmware to
    download (an absolute path, or None for the campaign's default) and its
    labels; ``line`` is where its entry begins in the inventory.  Settings
    None stand for the transport's default (the in-process virtual DUT)."""

    name: str
    settings: str
    firmware: str | None = None
    labels: tuple[str, ...] = ()
    line: int = 0


class InventoryError(ValueError):
    """An inventory that cannot be used: ``path``, ``line`` (0 when the
    fault is not on one line) and ``reason``."""

    def __init__(self, path, line, reason):
        super().__init__(path, line, reason)
        self.path = os.fspath(path)
        self.line = line
        self.reason = reason

    def __str__(self):
        where = f"{self.path}:{self.line}" if self.line else self.path
        return f"{where}: {self.reason}"


class _Lines:
    """Where each bench entry and each of its keys stand in the file's text
    (tomllib gives values without their positions)."""

    def __init__(self, text):
        self.entries = []  # per [[bench]]: (header line, {key: line})
        self.top = {}
        keys = self.top
        for number, line in enumerate(text.splitlines(), start=1):
            if _BENCH_HEADER.match(line):
                keys = {}
                self.entries.append((number, keys))
            elif _TABLE_HEADER.match(line):
                # [bench.KEY] is a key of the bench entry above it.
                if (sub := _BENCH_SUBTABLE.match(line)) and self.entries:
                    self.entries[-1][1].setdefault(sub.group(1), number)
                keys = {}
            elif (key := _KEY_LINE.match(line)) and key.group(1) not in keys:
                keys[key.group(1)] = number

    def entry(self, index):
        if index < len(self.entries):
            return self.entries[index][0]
        return self.top.get("bench", 0)

    def key(self, index, key):
        if index < len(self.entries):
            return self.entries[index][1].get(key, self.entries[index][0])
        return self.top.get("bench", 0)


def _settings_fault(settings):
    """Why ``settings`` cannot be a bench's transport settings, or None."""
    items = settings.split()
    kind = items[0].partition("=")[2].upper() if items and items[0].upper().startswith("SPITRANS=") else None
    if kind not in TRANSPORT_KINDS:
        return (f"settings must begin with SPITRANS=KIND (KIND one of {', '.join(TRANSPORT_KINDS)}), "
                f"not {settings!r}")
    for item in items[1:]:
        name, equals, _ = item.partition("=")
        if not equals or not name:
            return f"settings item {item!r} is not NAME=VALUE (items are separated by blanks)"
    return None


def _read_entry(path, lines, index, entry, seen):
    """The Bench of entry ``index``, checked; InventoryError names its line."""
    def refuse(key, reason):
        label = f"bench {entry['name']!r}" if isinstance(entry.get("name"), str) else f"bench {index + 1}"
        raise InventoryError(path, lines.key(index, key) if key else lines.entry(index), f"{label}: {reason}")

    if not isinstance(entry, dict):
        raise InventoryError(path, lines.entry(index), f"bench {index + 1} is not a table of name, settings, ...")
    for key in entry:
        if key not in BENCH_KEYS:
            refuse(key, f"unknown key {key!r} (a bench has {', '.join(BENCH_KEYS)})")
    name = entry.get("name")
    if name is None:
        refuse(None, 'has no name (name = "bench-1")')
    if not isinstance(name, str) or not _NAME.fullmatch(name):
        refuse("name", f"the name must be 1 to 64 letters, digits, '.', '_' or '-' (not beginning with "
                       f"'.', '_' or '-'), not {name!r}")
    if name in seen:
        refuse("name", f"the name is given already to the bench at line {seen[name].line}")
    settings = entry.get("settings")
    if settings is None:
        refuse(None, 'has no settings (settings = "SPITRANS=REMOTE SPIREMOTEIP=...")')
    if not isinstance(settings, str):
        refuse("settings", f"settings must be a text, not {settings!r}")
    if fault := _settings_fault(settings):
        refuse("settings", fault)
    settings = " ".join(settings.split())
    for other in seen.values():
        if other.settings == settings:
            refuse("settings", f"the settings are those of bench {other.name!r} at line {other.line}: "
                               "two names for one DUT would let two workers share it")
    firmware = entry.get("firmware")
    if firmware is not None:
        if not isinstance(firmware, str) or not firmware:
            refuse("firmware", f"firmware must be the path of an XBV image, not {firmware!r}")
        firmware = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(path)), firmware))
        if not os.path.isfile(firmware):
            refuse("firmware", f"the firmware {firmware!r} is not a file")
    labels = entry.get("labels", [])
    if not isinstance(labels, list):
        refuse("labels", f"labels must be a list of texts such as [\"uwb\", \"usb\"], not {labels!r}")
    for label in labels:
        if not isinstance(label, str) or not _LABEL.fullmatch(label):
            refuse("labels", f"a label must be 1 to 64 letters, digits, '.', '_', ':' or '-', not {label!r}")
    return Bench(name, settings, firmware, tuple(labels), lines.entry(index))


def load(path):
    """The benches of the inventory ``path``, in the file's order.

    Raises InventoryError (file, line, reason) for a file that cannot be
    read or parsed, a key that is not known, a missing or malformed name or
    settings, a name or settings given twice, a firmware that is not a file,
    malformed labels, and a file without benches.
    """
    path = os.fspath(path)
    try:
        with open(path, "rb") as file:
            raw = file.read()
        text = raw.decode("utf-8")
    except (OSError, UnicodeDecodeError) as error:
        raise InventoryError(path, 0, f"cannot read the inventory: {error}") from None
    try:
        document = tomllib.loads(text)
    except tomllib.TOMLDecodeError as error:
        line = _TOML_LINE.search(str(error))
        reason = _TOML_LINE.sub("", str(error)).strip()
        raise InventoryError(path, int(line.group(1)) if line else 0, f"not valid TOML: {reason}") from None
    lines = _Lines(text)
    for key in document:
        if key != "bench":
            raise InventoryError(path, lines.top.get(key, 0),
                                 f"unknown key {key!r} (an inventory holds [[bench]] tables only)")
    entries = document.get("bench")
    if entries is None:
        raise InventoryError(path, 0, "lists no benches (add [[bench]] tables with name and settings)")
    if not isinstance(entries, list):
        raise InventoryError(path, lines.top.get("bench", 0), "bench must be an array of tables ([[bench]])")
    seen = {}
    for index, entry in enumerate(entries):
        bench = _read_entry(path, lines, index, entry, seen)
        seen[bench.name] = bench
    if not seen:
        raise InventoryError(path, 0, "lists no benches (add [[bench]] tables with name and settings)")
    return list(seen.values())


def parse_labels(text):
    """The labels of a comma-separated text ("uwb,usb"); ValueError for an
    empty or malformed label."""
    labels = [label.strip() for label in text.split(",")]
    for label in labels:
        if not _LABEL.fullmatch(label):
            raise ValueError(f"--bench-labels: a label must be 1 to 64 letters, digits, '.', '_', ':' or '-' "
                             f"(labels separated by commas), not {label!r}")
    return labels


def with_labels(benches, labels, path="the inventory"):
    """The benches that carry every one of ``labels``; ValueError naming the
    labels there are when none does."""
    chosen = [bench for bench in benches if set(labels) <= set(bench.labels)]
    if not chosen:
        present = sorted({label for bench in benches for label in bench.labels})
        raise ValueError(f"no bench of {os.fspath(path)} carries the labels {', '.join(labels)} "
                         f"(labels there: {', '.join(present) or 'none'})")
    return chosen
