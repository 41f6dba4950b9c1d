"""What the Python tests share: the build's programs, simulated bricks in
this process and in tarvik-sim, and the simulated brick's telegram log."""

from __future__ import annotations

import atexit
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Callable, Iterator, List, Optional, Tuple

import pytest

import tarvik

BUILD_DIR = Path(os.environ.get("TARVIK_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
SOURCE_DIR = Path(__file__).resolve().parents[2]
PATIENCE_S = 60.0  # how long an event may take on a loaded machine

# Simulated bricks of contexts from the environment keep their flash below
# XDG_STATE_HOME: the tests' own, so no run sees what another left.
os.environ["XDG_STATE_HOME"] = tempfile.mkdtemp(prefix="tarvik-python-tests-")
atexit.register(shutil.rmtree, os.environ["XDG_STATE_HOME"], True)


def wait_for(happened: Callable[[], bool], what: str) -> None:
    """Waits until happened() says so; fails after PATIENCE_S."""
    deadline = time.monotonic() + PATIENCE_S
    while not happened():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.005)


class SimLog:
    """The telegrams a simulated brick logged (Settings.sim_log or tarvik-sim --log)."""

    def __init__(self, path: Path) -> None:
        self.path = path

    def telegrams(self) -> List[List[int]]:
        if not self.path.exists():
            return []
        found = []
        for line in self.path.read_text().splitlines():
            match = re.match(r"\s*[\d.]+ [<>] ((?:[0-9A-F]{2} ?)+)$", line)
            if match:
                found.append([int(b, 16) for b in match.group(1).split()])
        return found

    def output_states(self, port: int) -> List[Tuple[int, int]]:
        """(power, mode) of each SETOUTPUTSTATE sent to port, in order."""
        return [(t[3] if t[3] < 128 else t[3] - 256, t[4]) for t in self.telegrams()
                if len(t) >= 5 and t[0] in (0x00, 0x80) and t[1] == 0x04 and t[2] == port]


@pytest.fixture
def sim_log(tmp_path: Path) -> SimLog:
    return SimLog(tmp_path / "sim.log")


@pytest.fixture
def context(sim_log: SimLog) -> tarvik.Context:
    """A context offering the in-process simulated brick, logging its telegrams."""
    return tarvik.Context(bricks="sim", search_bluetooth=False, sim_log=str(sim_log.path))


class SimProcess:
    """build/tarvik-sim as a child: its first line (the pty path or address)."""

    def __init__(self, *args: str) -> None:
        self.process = subprocess.Popen([str(BUILD_DIR / "tarvik-sim"), *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        assert self.process.stdout is not None
        self.first_line = self.process.stdout.readline().strip()
        assert self.first_line, "tarvik-sim printed nothing"

    def tcp(self) -> tarvik.Tcp:
        host, port = self.first_line.rsplit(":", 1)
        return tarvik.Tcp(host, int(port))

    def kill(self) -> None:
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
        self.process.wait()


@pytest.fixture
def sim_process() -> Iterator[Callable[..., SimProcess]]:
    started: List[SimProcess] = []

    def start(*args: str) -> SimProcess:
        started.append(SimProcess(*args))
        return started[-1]

    yield start
    for process in started:
        process.kill()


def python_env(extra: Optional[dict] = None) -> dict:
    """The environment of a child Python that imports the build's package."""
    env = dict(os.environ)
    env["PYTHONPATH"] = str(BUILD_DIR / "python")
    env.update(extra or {})
    return env
