"""The Python examples run end to end against the simulated brick, and
mypy --strict accepts them (and the package they use)."""

from __future__ import annotations

import math
import re
import signal
import subprocess
import sys
from pathlib import Path

import arena_lap
from conftest import BUILD_DIR, SOURCE_DIR, python_env, wait_for

EXAMPLES = SOURCE_DIR / "examples" / "python"


def run_example(name: str, *args: str, **env: str) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(EXAMPLES / name), *args], env=python_env({"TARVIK_BRICKS": "sim", **env}),
                          capture_output=True, text=True, timeout=300)


def test_drive_square_prints_the_counts() -> None:
    run = run_example("drive_square.py", "0.5")
    assert run.returncode == 0, run.stderr
    counts = dict(re.findall(r"^([BC]): (-?\d+) degrees$", run.stdout, re.M))
    # Forward on both, then the corners turn B ahead and C back.
    assert int(counts["B"]) > int(counts["C"]) > 0


def test_sonar_log_writes_a_row_a_second_until_ctrl_c(tmp_path: Path) -> None:
    table = tmp_path / "sonar.csv"
    child = subprocess.Popen([sys.executable, str(EXAMPLES / "sonar_log.py"), str(table)],
                             env=python_env({"TARVIK_BRICKS": "sim", "TARVIK_SIM_WORLD": "sonar=120"}),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wait_for(lambda: table.exists() and len(table.read_text().splitlines()) >= 3, "two readings")
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=60)
    assert child.returncode == 0, err
    rows = [line.split(",") for line in table.read_text().splitlines()]
    assert rows[0] == ["seconds", "distance_cm"]
    assert [distance for _, distance in rows[1:]] == ["120"] * (len(rows) - 1)
    assert float(rows[2][0]) - float(rows[1][0]) >= 0.9
    assert "stopped" in out


def test_upload_and_run_starts_the_program(tmp_path: Path) -> None:
    program = tmp_path / "Mine.rxe"
    program.write_bytes(bytes(3000))
    run = run_example("upload_and_run.py", str(program))
    assert run.returncode == 0, run.stderr
    done, total = re.findall(r"(\d+) of (\d+) bytes", run.stdout)[-1]
    assert done == total and int(total) >= 3000  # the last report is the whole transfer
    assert run.stdout.rstrip().endswith("running: Mine.rxe")


def test_line_follower_laps_the_default_arena(tmp_path: Path) -> None:
    trace = tmp_path / "lap.svg"
    run = run_example("line_follower.py", TARVIK_SIM_WORLD=f"arena:default,trace:{trace}")
    assert run.returncode == 0, run.stderr
    lap_s = float(re.search(r"one lap in ([\d.]+) s", run.stdout).group(1))  # type: ignore[union-attr]
    path = arena_lap.trace_path(str(trace))
    start_to_end = math.dist(path[0], path[-1])
    farthest = max(arena_lap.distance_to_line(p) for p in path)
    print(f"lap {lap_s:.1f} s, start to end {start_to_end:.0f} mm, at most {farthest:.0f} mm off the line")
    assert start_to_end <= 100
    assert farthest <= 50
    # A whole lap: the path went round the box and the post in the loop's middle.
    assert max(x for x, _ in path) > 1700 and max(y for _, y in path) > 1200


def test_mypy_strict_accepts_the_examples() -> None:
    run = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", "/dev/null",
                          str(EXAMPLES)], env=python_env({"MYPYPATH": str(BUILD_DIR / "python")}),
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stdout + run.stderr
