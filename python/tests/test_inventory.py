"""Bench inventories: the files read and the benches they give, every kind
of bad entry refused with its line and reason, and label filters."""
import pytest

from benchkit import inventory
from benchkit.inventory import Bench, InventoryError

REMOTE = "SPITRANS=REMOTE SPIREMOTEIP=127.0.0.1 SPIREMOTEPORT=10123"


@pytest.fixture
def write_inventory(tmp_path):
    (tmp_path / "fw").mkdir()
    (tmp_path / "fw" / "uwb.xbv").write_bytes(b"image")

    def write(text, name="benches.toml"):
        path = tmp_path / name
        path.write_bytes(text.encode() if isinstance(text, str) else text)
        return path

    return write


@pytest.mark.parametrize(
    "text, expected",
    [
        (f'[[bench]]\nname = "b1"\nsettings = "{REMOTE}"\n', [("b1", REMOTE, None, (), 1)]),
        ('# lab 3\n\n[[bench]]\nname = "uwb-7"\nsettings = "SPITRANS=SIM   SIMSEED=7"\nfirmware = "fw/uwb.xbv"\n'
         'labels = ["uwb", "usb"]\n\n[[bench]]\nname = "b.2"\nsettings = "spitrans=sim"\n',
         [("uwb-7", "SPITRANS=SIM SIMSEED=7", "fw/uwb.xbv", ("uwb", "usb"), 3), ("b.2", "spitrans=sim", None, (), 9)]),
        ('bench = [{name = "a", settings = "SPITRANS=SIM"}, {name = "b", settings = "SPITRANS=SIM SIMSEED=2"}]\n',
         [("a", "SPITRANS=SIM", None, (), 1), ("b", "SPITRANS=SIM SIMSEED=2", None, (), 1)]),
    ],
    ids=["one_remote_bench", "two_benches_with_firmware_and_labels", "inline_tables"],
)
def test_good_inventories_give_their_benches(write_inventory, tmp_path, text, expected):
    benches = inventory.load(write_inventory(text))
    assert benches == [Bench(name, settings, firmware and str(tmp_path / firmware), labels, line)
                       for name, settings, firmware, labels, line in expected]


GOOD = '[[bench]]\nname = "b1"\nsettings = "SPITRANS=SIM"\n'


@pytest.mark.parametrize(
    "text, line, reason",
    [
        ('[[bench]]\nname = "b1"\nsettings = \n', 3, "not valid TOML: Invalid value"),
        ("", 0, "lists no benches"),
        ('benches = []\n', 1, "unknown key 'benches' .an inventory holds \\[\\[bench\\]\\] tables only"),
        ('bench = "b1"\n', 1, "bench must be an array of tables"),
        ('bench = [1]\n', 1, "bench 1 is not a table"),
        (GOOD + '\n[[bench]]\nsettings = "SPITRANS=SIM SIMSEED=2"\n', 5, "bench 2: has no name"),
        ('[[bench]]\nname = "bench 1"\nsettings = "SPITRANS=SIM"\n', 2,
         "bench 'bench 1': the name must be 1 to 64 letters, digits"),
        ('[[bench]]\nname = 7\nsettings = "SPITRANS=SIM"\n', 2, "bench 1: the name must be .*, not 7"),
        (GOOD + '[[bench]]\nname = "b1"\nsettings = "SPITRANS=SIM SIMSEED=2"\n', 5,
         "bench 'b1': the name is given already to the bench at line 1"),
        ('[[bench]]\nname = "b1"\n', 1, "bench 'b1': has no settings"),
        ('[[bench]]\nname = "b1"\nsettings = 10123\n', 3, "bench 'b1': settings must be a text, not 10123"),
        ('[[bench]]\nname = "b1"\nsettings = "SPIREMOTEIP=bench-7"\n', 3,
         "settings must begin with SPITRANS=KIND .KIND one of SIM, LPT, USB, PCI, SDIO, REMOTE, DSPEMU"),
        ('[[bench]]\nname = "b1"\nsettings = "SPITRANS=SERIAL"\n', 3, "not 'SPITRANS=SERIAL'"),
        ('[[bench]]\nname = "b1"\nsettings = "SPITRANS=REMOTE 127.0.0.1"\n', 3,
         "settings item '127.0.0.1' is not NAME=VALUE"),
        ('[[bench]]\nname = "b1"\nsettings = "SPITRANS=REMOTE =1"\n', 3, "settings item '=1' is not NAME=VALUE"),
        (GOOD + '[[bench]]\nname = "b2"\nsettings = "SPITRANS=SIM "\n', 6,
         "bench 'b2': the settings are those of bench 'b1' at line 1: two names for one DUT"),
        ('[[bench]]\nname = "b1"\nsettings = "SPITRANS=SIM"\nfirmware = "fw/none.xbv"\n', 4,
         "bench 'b1': the firmware '.*none.xbv' is not a file"),
        ('[[bench]]\nname = "b1"\nsettings = "SPITRANS=SIM"\nfirmware = "fw"\n', 4,
         "the firmware '.*fw' is not a file"),
        ('[[bench]]\nname = "b1"\nsettings = "SPITRANS=SIM"\nfirmware = ["fw/uwb.xbv"]\n', 4,
         "firmware must be the path of an XBV image"),
        ('[[bench]]\nname = "b1"\nsettings = "SPITRANS=SIM"\nlabels = "uwb"\n', 4, "labels must be a list of texts"),
        ('[[bench]]\nname = "b1"\nsettings = "SPITRANS=SIM"\nlabels = ["uwb", "a b"]\n', 4,
         "a label must be 1 to 64 letters, .*, not 'a b'"),
        ('[[bench]]\nname = "b1"\nsetings = "SPITRANS=SIM"\n', 3,
         "bench 'b1': unknown key 'setings' .a bench has name, settings, firmware, labels"),
        ('[[bench]]\nname = "b1"\nsettings = "SPITRANS=SIM"\n[bench.extra]\nx = 1\n', 4, "unknown key 'extra'"),
        (b'[[bench]]\nname = "\xff"\n', 0, "cannot read the inventory: 'utf-8' codec"),
    ],
    ids=["toml_syntax", "empty", "unknown_top_key", "bench_not_an_array", "entry_not_a_table", "no_name",
         "name_with_blank", "name_not_text", "name_twice", "no_settings", "settings_not_text", "no_spitrans",
         "unknown_kind", "item_without_equals", "item_without_name", "settings_twice", "firmware_missing",
         "firmware_a_folder", "firmware_not_text", "labels_not_a_list", "label_with_blank", "unknown_key",
         "nested_table", "not_utf8"],
)
def test_bad_entries_are_refused_with_file_line_and_reason(write_inventory, text, line, reason):
    path = write_inventory(text)
    with pytest.raises(InventoryError, match=reason) as refused:
        inventory.load(path)
    assert (refused.value.path, refused.value.line) == (str(path), line)
    assert str(refused.value).startswith(f"{path}:{line}: " if line else f"{path}: ")


def test_a_missing_inventory_is_refused_with_its_path(tmp_path):
    with pytest.raises(InventoryError, match=r"nothing\.toml: cannot read the inventory: .*No such file"):
        inventory.load(tmp_path / "nothing.toml")


BENCHES = [Bench("a", "SPITRANS=SIM", labels=("uwb", "usb")), Bench("b", "SPITRANS=SIM SIMSEED=2", labels=("uwb",)),
           Bench("c", "SPITRANS=SIM SIMSEED=3", labels=("wifi",))]


@pytest.mark.parametrize(
    "labels, names",
    [("uwb", ["a", "b"]), ("uwb,usb", ["a"]), (" wifi ", ["c"])],
    ids=["one_label", "every_label_must_be_there", "blanks_around"],
)
def test_labels_choose_the_benches_that_carry_them_all(labels, names):
    assert [b.name for b in inventory.with_labels(BENCHES, inventory.parse_labels(labels))] == names


@pytest.mark.parametrize(
    "labels, message",
    [("usb,wifi", "no bench of the inventory carries the labels usb, wifi .labels there: usb, uwb, wifi."),
     ("uwb,", "--bench-labels: a label must be .*, not ''"), ("u w b", "not 'u w b'")],
    ids=["none_carries_them", "empty_label", "blank_inside"],
)
def test_labels_that_choose_nothing_are_refused(labels, message):
    with pytest.raises(ValueError, match=message):
        inventory.with_labels(BENCHES, inventory.parse_labels(labels))
