"""Shared pieces of the benchkit tests: they run on the virtual DUT, one
process per test file (each has its own virtual DUT)."""
import pathlib

import pytest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture
def in_tmp_path(tmp_path, monkeypatch):
    """The test's own working folder (flashing writes flashImage.bin there)."""
    monkeypatch.chdir(tmp_path)
    return tmp_path
