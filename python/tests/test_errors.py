"""Each failure raises the tarvik.Error subclass a program catches it by,
with the library's code, status and message."""

from __future__ import annotations

import threading
from typing import Callable

import pytest

import tarvik
from conftest import SimLog, wait_for


def test_no_brick_is_not_found_with_the_search_report() -> None:
    empty = tarvik.Context(search_bluetooth=False)
    with pytest.raises(tarvik.NotFound) as caught:
        tarvik.Brick.open("NOBODY", context=empty)
    assert str(caught.value) == 'no brick called "NOBODY"'
    assert caught.value.code is tarvik.ErrorCode.NOT_FOUND
    assert caught.value.status is None
    assert [place for place, _ in caught.value.report] == ["USB"]


BAD_CALLS = {
    "motor port D": lambda b: b.motor("D"),
    "sensor port 5": lambda b: b.sensor(5, tarvik.Touch),
    "sensor port 0": lambda b: b.sensor(0, tarvik.Touch),
    "tone too high": lambda b: b.play_tone(99999, 100),
    "power over 100": lambda b: b.motor("A").run(101),
    "run_to power 0": lambda b: b.motor(tarvik.Port.B).run_to(90, 0),
    "mailbox 11": lambda b: b.send_message(11, "hi"),
    "mailbox 0": lambda b: b.read_message(0),
    "file name": lambda b: b.upload(b"x", "no extension"),
    "pattern": lambda b: b.files("a/b.rxe"),
    "bytes without a name": lambda b: b.upload(b"x"),
}


@pytest.mark.parametrize("call", BAD_CALLS.values(), ids=BAD_CALLS.keys())
def test_bad_arguments_raise_bad_argument_and_send_nothing(context: tarvik.Context, sim_log: SimLog,
                                                           call: Callable[[tarvik.Brick], object]) -> None:
    with tarvik.Brick.open(tarvik.Sim(), context=context) as brick:
        sent = len(sim_log.telegrams())
        with pytest.raises(tarvik.BadArgument) as caught:
            call(brick)
        assert caught.value.code is tarvik.ErrorCode.BAD_ARGUMENT
        assert isinstance(caught.value, ValueError)
        assert len(sim_log.telegrams()) == sent


def test_a_refusal_carries_the_brick_status(context: tarvik.Context) -> None:
    with tarvik.Brick.open(tarvik.Sim(), context=context) as brick:
        with pytest.raises(tarvik.BrickRefused) as caught:
            brick.stop_program()
        assert caught.value.status is tarvik.BrickStatus.NO_ACTIVE_PROGRAM
        assert caught.value.status_byte == 0xEC
        with pytest.raises(tarvik.BrickRefused) as missing:
            brick.download("Missing.rxe")
        assert missing.value.status is tarvik.BrickStatus.FILE_NOT_FOUND


def test_other_failures_by_meaning(context: tarvik.Context) -> None:
    with tarvik.Brick.open(tarvik.Sim(), context=context) as brick:
        brick.start_program("Demo.rxe")
        with pytest.raises(tarvik.NoMessage):
            brick.read_message(1)
        brick.stop_program()
        brick.upload(b"one", "Twice.txt")
        with pytest.raises(tarvik.AlreadyExists):
            brick.upload(b"two", "Twice.txt")
        motor = brick.motor("A")
    with pytest.raises(tarvik.NotOpen):
        motor.run(50)
    with pytest.raises(tarvik.NotOpen):
        brick.battery_millivolts()


def test_a_simulator_killed_mid_call_is_link_lost(sim_process, tmp_path) -> None:
    log = SimLog(tmp_path / "tcp.log")
    sim = sim_process("--listen", "127.0.0.1:0", "--log", str(log.path))
    with tarvik.Brick.open(sim.tcp(), context=tarvik.Context(search_bluetooth=False)) as brick:
        def kill_once_running() -> None:
            wait_for(lambda: (10, 0x05) in [(p, m & 0x05) for p, m in log.output_states(0)], "the run to start")
            sim.kill()

        killer = threading.Thread(target=kill_once_running)
        killer.start()
        with pytest.raises((tarvik.LinkLost, tarvik.NoReply)) as caught:
            brick.motor("A").run_to(1_000_000, 10)
        killer.join()
        assert caught.value.code in (tarvik.ErrorCode.LINK_LOST, tarvik.ErrorCode.NO_REPLY)
        with pytest.raises(tarvik.LinkLost):
            brick.battery_millivolts()
