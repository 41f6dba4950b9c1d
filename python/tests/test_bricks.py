"""Bricks from Python: opened by spec, name or candidate, in this process and
in tarvik-sim over a pseudo-terminal and TCP; closed (motors coasted) by a
with block or collection; two threads on two bricks; the log to logging."""

from __future__ import annotations

import gc
import logging
import subprocess
import sys
import threading
from pathlib import Path

import pytest

import tarvik
from conftest import SimLog, python_env

COAST = (0, 0)


def test_leaving_with_coasts_the_motors_it_started(context: tarvik.Context, sim_log: SimLog) -> None:
    with tarvik.Brick.open(tarvik.Sim(), context=context) as brick:
        brick.motor("A").run(60)
        brick.motor("C").run(-40)
        assert brick.is_open
    assert not brick.is_open
    assert sim_log.output_states(0)[-1] == COAST
    assert sim_log.output_states(2)[-1] == COAST
    assert sim_log.output_states(1) == []  # a motor it never started is left alone


def test_collection_coasts_the_motors(context: tarvik.Context, sim_log: SimLog) -> None:
    brick = tarvik.Brick.open(tarvik.Sim(), context=context)
    motor = brick.motor("B")
    motor.run(50)
    del brick
    gc.collect()
    assert sim_log.output_states(1)[-1][0] == 50  # its motor keeps it open
    del motor
    gc.collect()
    assert sim_log.output_states(1)[-1] == COAST


def test_opened_by_name_candidate_and_spec(context: tarvik.Context) -> None:
    found = tarvik.find(context)
    assert [(c.medium, c.name, c.resource_name, c.spec) for c in found] == [
        ("sim", "NXT", "SIM::NXT::0", tarvik.Sim("NXT"))]
    for target in ("NXT", "SIM::NXT::0", found[0], tarvik.Sim("NXT"), tarvik.parse_spec("sim:NXT")):
        with tarvik.Brick.open(target, context=context) as brick:
            assert brick.resource_name == "SIM::NXT::0"
    assert tarvik.spec_text(tarvik.Tcp("localhost", 4242)) == "tcp:localhost:4242"


def test_info_files_and_messages(context: tarvik.Context) -> None:
    with tarvik.Brick.open(tarvik.Sim(), context=context) as brick:
        info = brick.info()
        assert repr(info).startswith("DeviceInfo(name='NXT', bluetooth_address='00:16:53:")
        assert str(info.firmware) == f"{info.firmware.major}.{info.firmware.minor}"
        reports = []
        brick.upload(bytes(range(256)) * 20, "Table.rdt", progress=lambda done, total: reports.append((done, total)))
        assert reports[-1] == (5120, 5120)
        assert brick.download("Table.rdt") == bytes(range(256)) * 20
        assert tarvik.FileEntry("Table.rdt", 5120) in brick.files("*.rdt")
        brick.remove("Table.rdt")
        assert brick.files("Table.rdt") == []
        brick.start_program("Demo.rxe")
        brick.send_message(1, "ping")
        assert brick.running_program() == "Demo.rxe"
        assert brick.sensor(1, tarvik.Touch).kind is tarvik.SensorKind.TOUCH
        assert brick.sensor(3, tarvik.Light, lamp=True).kind is tarvik.SensorKind.LIGHT_LAMP_ON


def test_a_pty_simulator(sim_process) -> None:
    sim = sim_process("--pty", "--world", "sonar=120")
    with tarvik.Brick.open(tarvik.Serial(sim.first_line), context=tarvik.Context(search_bluetooth=False)) as brick:
        assert brick.sensor(4, tarvik.Ultrasonic).value == 120
        brick.motor(tarvik.Port.A).run_for(90, 80)
        assert brick.motor("A").rotation >= 90


def test_two_threads_drive_two_bricks_at_once(sim_process, tmp_path: Path) -> None:
    logs = [SimLog(tmp_path / f"{name}.log") for name in ("alpha", "bravo")]
    sims = [sim_process("--listen", "127.0.0.1:0", "--log", str(log.path)) for log in logs]
    context = tarvik.Context(search_bluetooth=False)
    both_running = threading.Barrier(2, timeout=60)
    failures = []

    def drive(spec: tarvik.Tcp, degrees: int) -> None:
        try:
            with tarvik.Brick.open(spec, context=context) as brick:
                motor = brick.motor("A")
                motor.run(30)
                both_running.wait()  # each call lets the GIL go, so the other thread runs meanwhile
                motor.run_to(degrees, 90)
                assert motor.rotation >= degrees
        except BaseException as failure:  # noqa: B902 - reported by the main thread
            failures.append(failure)

    threads = [threading.Thread(target=drive, args=(sim.tcp(), 360 * (i + 1))) for i, sim in enumerate(sims)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert all(log.output_states(0)[-1][0] == 0 for log in logs)  # braked at the target


def test_log_lines_go_to_the_tarvik_logger(caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.DEBUG, logger="tarvik")
    with pytest.raises(tarvik.NotFound):
        tarvik.Brick.open("NOBODY", context=tarvik.Context(search_bluetooth=False))
    assert any(r.name == "tarvik" and r.getMessage().startswith("USB: ") for r in caplog.records)


def test_silent_by_default_and_safe_at_exit() -> None:
    # A brick left open with a keep-alive timer running while the interpreter exits.
    program = ("import tarvik; c = tarvik.Context(sim_world='light=45', keep_alive_s=1, trace=True); "
               "b = tarvik.Brick.open(tarvik.Sim(), context=c); b.motor('A').run(50); b.battery_millivolts()")
    run = subprocess.run([sys.executable, "-c", program], env=python_env(), capture_output=True, text=True, timeout=60)
    assert (run.returncode, run.stdout, run.stderr) == (0, "", "")


def test_help_reads_like_a_manual() -> None:
    documented = [name for name in dir(tarvik.Brick) if not name.startswith("_")]
    assert documented and all(getattr(tarvik.Brick, name).__doc__ for name in documented)
    assert all(getattr(tarvik.Motor, n).__doc__ for n in ("run", "brake", "coast", "rotation", "run_to"))
    run = subprocess.run([sys.executable, "-c", "import tarvik; help(tarvik.Brick)"], env=python_env({"PAGER": "cat"}),
                         capture_output=True, text=True, timeout=60)
    assert "Opens a brick, and no other" in run.stdout


def test_every_setting_reaches_the_library_and_back(tmp_path: Path) -> None:
    chosen = tarvik.Settings(bricks="sim:ALPHA", search_bluetooth=False, bluetooth_gap_ms=7, trace=True,
                             keep_alive_s=5, sim_log=str(tmp_path / "log"), sim_world="light=45",
                             sim_latency_ms="3", sim_link="bt", sim_fresh=True, state_home=str(tmp_path))
    assert tarvik.Context(chosen).settings == chosen
    assert tarvik.Context(sim_world="sonar=9").settings.sim_world == "sonar=9"
