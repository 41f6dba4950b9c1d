#!/usr/bin/env python3
"""What Python adds to a call, as ratios to the same calls from C++ timed in
the same run (bench/python/call_baseline.cpp):

- a battery query to the in-process simulated brick: the Python call's
  overhead in microseconds (target: under 1 us) and the ratio;
- a sensor loop against tarvik-sim --latency 30: Python's rate as a share of
  C++'s (target: at least 95 %);
- Ctrl-C during a long run_to: how long until KeyboardInterrupt (target:
  within 50 ms).

    PYTHONPATH=build/python python3 bench/python/python_overhead.py [BUILD_DIR]
"""

from __future__ import annotations

import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import tarvik

BUILD = Path(sys.argv[1] if len(sys.argv) > 1 else "build")
BATTERY_CALLS = 200_000
SENSOR_READS = 100
INTERRUPTS = 10


def baseline(*args: str) -> float:
    return float(subprocess.run([str(BUILD / "bench" / "call_baseline"), *args], check=True, capture_output=True,
                                text=True).stdout)


def python_battery_ns() -> float:
    context = tarvik.Context(search_bluetooth=False)
    with tarvik.Brick.open(tarvik.Sim(), context=context) as brick:
        query = brick.battery_millivolts
        for _ in range(1000):
            query()
        start = time.perf_counter()
        for _ in range(BATTERY_CALLS):
            query()
        return (time.perf_counter() - start) * 1e9 / BATTERY_CALLS


def python_sensor_ns(address: str) -> float:
    host, port = address.rsplit(":", 1)
    with tarvik.Brick.open(tarvik.Tcp(host, int(port)), context=tarvik.Context(search_bluetooth=False)) as brick:
        light = brick.sensor(3, tarvik.LightLampOn)
        start = time.perf_counter()
        for _ in range(SENSOR_READS):
            light.read()
        return (time.perf_counter() - start) * 1e9 / SENSOR_READS


def interrupt_ms() -> float:
    """The slowest of INTERRUPTS Ctrl-Cs, from the signal to KeyboardInterrupt."""
    slowest = 0.0
    with tarvik.Brick.open(tarvik.Sim(), context=tarvik.Context(search_bluetooth=False)) as brick:
        motor = brick.motor("A")
        for _ in range(INTERRUPTS):
            sent = [0.0]

            def interrupt() -> None:
                time.sleep(0.05)  # let the run get going
                sent[0] = time.perf_counter()
                os.kill(os.getpid(), signal.SIGINT)

            thread = threading.Thread(target=interrupt)
            thread.start()
            try:
                motor.run_to(10_000_000, 10)
            except KeyboardInterrupt:
                slowest = max(slowest, time.perf_counter() - sent[0])
            thread.join()
    return slowest * 1000


def main() -> int:
    cpp_battery = baseline("battery", str(BATTERY_CALLS))
    py_battery = python_battery_ns()
    print(f"battery query, in-process brick: C++ {cpp_battery / 1000:.2f} us, Python {py_battery / 1000:.2f} us: "
          f"ratio {py_battery / cpp_battery:.2f}, overhead {(py_battery - cpp_battery) / 1000:.2f} us per call")

    sim = subprocess.Popen([str(BUILD / "tarvik-sim"), "--listen", "127.0.0.1:0", "--latency", "30"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        assert sim.stdout is not None
        address = sim.stdout.readline().strip()
        cpp_sensor = baseline("sensor", address, str(SENSOR_READS))
        py_sensor = python_sensor_ns(address)
    finally:
        sim.terminate()
        sim.wait()
    print(f"sensor loop, tarvik-sim --latency 30: C++ {1e9 / cpp_sensor:.1f} reads/s, Python {1e9 / py_sensor:.1f} "
          f"reads/s: Python at {100 * cpp_sensor / py_sensor:.1f} % of C++'s rate")

    print(f"Ctrl-C during run_to: KeyboardInterrupt after at most {interrupt_ms():.1f} ms ({INTERRUPTS} tries)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
