#!/usr/bin/env python3
"""Writes the ultrasonic sensor's distance (port 4) to a CSV file once a
second until Ctrl-C.

    TARVIK_BRICKS=sim python3 sonar_log.py distances.csv
"""

import csv
import sys
import time

import tarvik


def main(path: str) -> int:
    with tarvik.Brick.open() as brick, open(path, "w", newline="") as out:
        sonar = brick.sensor(4, tarvik.Ultrasonic)
        table = csv.writer(out)
        table.writerow(["seconds", "distance_cm"])
        start = time.monotonic()
        try:
            while True:
                table.writerow([f"{time.monotonic() - start:.1f}", sonar.read()])
                out.flush()
                time.sleep(1)
        except KeyboardInterrupt:
            print(f"stopped; the readings are in {path}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: sonar_log.py FILE.csv")
    try:
        sys.exit(main(sys.argv[1]))
    except tarvik.Error as error:
        sys.exit(f"sonar_log: {error}")
