#!/usr/bin/env python3
"""Follows a dark line on a light floor with the light sensor (port 3, lamp
on) for one lap, then stops where it started and prints the lap's time.

It steers along the line's inner edge, where the sensor sees half line and
half floor, and counts the lap from the wheels: the lap is done when the
robot has turned once around and is back where it set off. The robot of the
simulated arena has its left wheel on B and its right one on A, 56 mm wheels
on a 112 mm track:

    TARVIK_BRICKS=sim TARVIK_SIM_WORLD=arena:default,trace:lap.svg python3 line_follower.py
"""

import math
import sys
import time

import tarvik

WHEEL_MM = 56.0
TRACK_MM = 112.0
SPEED = 40  # power on a straight line
STEER = 0.9  # power per percent of light off the edge
LINE, FLOOR = 12, 60  # what the sensor reads on the line and on the floor


class Odometry:
    """Where the robot is, from how far each wheel turned."""

    def __init__(self, left: int, right: int) -> None:
        self.x = self.y = self.heading = 0.0
        self.left, self.right = left, right

    def update(self, left: int, right: int) -> None:
        mm_per_degree = math.pi * WHEEL_MM / 360
        moved_left = (left - self.left) * mm_per_degree
        moved_right = (right - self.right) * mm_per_degree
        self.left, self.right = left, right
        turned = (moved_right - moved_left) / TRACK_MM
        ahead = (moved_left + moved_right) / 2
        self.x += ahead * math.cos(self.heading + turned / 2)
        self.y += ahead * math.sin(self.heading + turned / 2)
        self.heading += turned

    def lap_done(self) -> bool:
        # On the last quarter of the turn, back at the start's place along the line.
        return self.heading >= 1.5 * math.pi and self.x >= 0


def follow_one_lap(brick: tarvik.Brick) -> float:
    left, right = brick.motor("B"), brick.motor("A")
    light = brick.sensor(3, tarvik.Light, lamp=True)
    where = Odometry(left.rotation, right.rotation)
    edge = (LINE + FLOOR) / 2
    start = time.monotonic()
    try:
        while not where.lap_done():
            turn = STEER * (light.read() - edge)  # brighter: off the line to the left, so turn right
            left.run(round(SPEED + turn))
            right.run(round(SPEED - turn))
            time.sleep(0.01)
            where.update(left.rotation, right.rotation)
    finally:
        left.brake()
        right.brake()
    print(f"odometry at the end: x {where.x:.0f} mm, y {where.y:.0f} mm, heading {math.degrees(where.heading):.0f} degrees")
    return time.monotonic() - start


def main() -> int:
    with tarvik.Brick.open() as brick:
        seconds = follow_one_lap(brick)
    print(f"one lap in {seconds:.1f} s")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except tarvik.Error as error:
        sys.exit(f"line_follower: {error}")
