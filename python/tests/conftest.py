"""Shared pieces of the benchkit tests: they run on the virtual DUT, one
process per test file (each has its own virtual DUT)."""
import os
import pathlib
import subprocess
import sys

import pytest

import benchkit

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]


def start_pytest(folder, *arguments):
    """pytest started in `folder` with this benchkit, its output piped."""
    package_parent = str(pathlib.Path(benchkit.__file__).resolve().parents[1])
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([package_parent, os.environ.get("PYTHONPATH", "")]))
    return subprocess.Popen([sys.executable, "-m", "pytest", "-p", "no:cacheprovider", *arguments], cwd=folder,
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def finish(process, timeout=120):
    """The exit code and output of a process from start_pytest."""
    try:
        output, _ = process.communicate(timeout=timeout)
    finally:
        process.kill()
    return process.wait(), output


def run_pytest(folder, *arguments, timeout=120):
    """pytest in `folder` with this benchkit; its exit code and output."""
    return finish(start_pytest(folder, *arguments), timeout)


@pytest.fixture
def in_tmp_path(tmp_path, monkeypatch):
    """The test's own working folder (flashing writes flashImage.bin there)."""
    monkeypatch.chdir(tmp_path)
    return tmp_path
