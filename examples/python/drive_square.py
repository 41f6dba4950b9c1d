#!/usr/bin/env python3
"""Drives a square with the motors on ports B (left) and C (right), turning
on the spot at each corner, and prints how far each motor turned.

    TARVIK_BRICKS=sim python3 drive_square.py [SECONDS_PER_SIDE]
"""

import sys

import tarvik

POWER = 75
CORNER_SECONDS = 0.4  # a quarter turn on the spot for a small robot


def main() -> int:
    side = float(sys.argv[1]) if len(sys.argv) > 1 else 1.0
    with tarvik.Brick.open() as brick:
        left, right = brick.motor("B"), brick.motor("C")
        left.reset_rotation()
        right.reset_rotation()
        for _ in range(4):
            brick.drive(POWER, POWER, side)
            brick.drive(POWER, -POWER, CORNER_SECONDS)
        print(f"B: {left.rotation} degrees")
        print(f"C: {right.rotation} degrees")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except tarvik.Error as error:
        sys.exit(f"drive_square: {error}")
