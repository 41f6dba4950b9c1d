"""Ctrl-C (SIGINT to this process) during a call that waits ends the call
with KeyboardInterrupt and stops what it started; cancel() from another
thread ends it with Cancelled. The brick works again afterwards."""

from __future__ import annotations

import os
import signal
import threading
import time
from typing import Callable

import pytest

import tarvik
from conftest import SimLog, wait_for

BRAKE = 0x02  # the mode bit of a SETOUTPUTSTATE that brakes


def running_at(log: SimLog, port: int, power: int) -> Callable[[], bool]:
    return lambda: any(p == power for p, _ in log.output_states(port))


def signal_when(happened: Callable[[], bool], what: str, send: Callable[[], None]) -> threading.Thread:
    def watch() -> None:
        wait_for(happened, what)
        send()

    watcher = threading.Thread(target=watch)
    watcher.start()
    return watcher


def interrupt_me() -> None:
    os.kill(os.getpid(), signal.SIGINT)


LONG_CALLS = {
    "run_to": (lambda b: b.motor("A").run_to(1_000_000, 10), [0]),
    "run_for": (lambda b: b.motor("C").run_for(-1_000_000, 10), [2]),
    "drive": (lambda b: b.drive(10, 10, 3600), [1, 2]),
}


@pytest.mark.parametrize("call,ports", LONG_CALLS.values(), ids=LONG_CALLS.keys())
def test_ctrl_c_brakes_what_the_call_started(context: tarvik.Context, sim_log: SimLog,
                                             call: Callable[[tarvik.Brick], None], ports: list) -> None:
    with tarvik.Brick.open(tarvik.Sim(), context=context) as brick:
        started = lambda: all(any(abs(p) == 10 for p, _ in sim_log.output_states(port)) for port in ports)
        watcher = signal_when(started, "the motors to start", interrupt_me)
        with pytest.raises(KeyboardInterrupt):
            call(brick)
        watcher.join()
        for port in ports:
            power, mode = sim_log.output_states(port)[-1]
            assert power == 0 and mode & BRAKE, f"port {port} left running: {sim_log.output_states(port)}"
        assert not brick.cancelled
        assert brick.battery_millivolts() > 0


def test_ctrl_c_ends_a_message_wait(context: tarvik.Context, sim_log: SimLog) -> None:
    with tarvik.Brick.open(tarvik.Sim(), context=context) as brick:
        brick.start_program("Demo.rxe")
        asked = lambda: sum(1 for t in sim_log.telegrams() if len(t) > 1 and t[1] == 0x13) >= 2
        watcher = signal_when(asked, "the mailbox to be asked", interrupt_me)
        with pytest.raises(KeyboardInterrupt):
            brick.wait_message(5, timeout=3600)
        watcher.join()
        assert brick.running_program() == "Demo.rxe"


def test_ctrl_c_ends_an_upload_and_leaves_no_part(context: tarvik.Context) -> None:
    with tarvik.Brick.open(tarvik.Sim(), context=context) as brick:
        pieces = []

        def progress(done: int, total: int) -> None:
            pieces.append(done)
            if len(pieces) == 1:
                interrupt_me()
                # The transfer goes on only once the Ctrl-C was seen, so a
                # loaded machine cannot let it finish first.
                waited = time.monotonic()
                while not brick.cancelled and time.monotonic() - waited < 30:
                    time.sleep(0.005)

        with pytest.raises(KeyboardInterrupt):
            brick.upload(bytes(60_000), "Big.rxe", progress=progress)
        assert pieces[-1] < 60_000
        assert brick.files("Big.rxe") == []


def test_an_exception_in_progress_ends_the_transfer(context: tarvik.Context) -> None:
    with tarvik.Brick.open(tarvik.Sim(), context=context) as brick:
        def progress(done: int, total: int) -> None:
            raise RuntimeError("enough")

        with pytest.raises(RuntimeError, match="enough"):
            brick.upload(bytes(10_000), "Part.rxe", progress=progress)
        assert brick.files("Part.rxe") == []
        brick.upload(b"whole", "Whole.txt")


def test_cancel_from_another_thread(context: tarvik.Context, sim_log: SimLog) -> None:
    with tarvik.Brick.open(tarvik.Sim(), context=context) as brick:
        watcher = signal_when(running_at(sim_log, 1, 10), "the motor to start", brick.cancel)
        with pytest.raises(tarvik.Cancelled):
            brick.motor("B").run_to(1_000_000, 10)
        watcher.join()
        assert brick.cancelled
        brick.resume()
        assert brick.battery_millivolts() > 0
