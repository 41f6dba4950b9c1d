#!/usr/bin/env python3
"""Uploads a program to the brick (replacing one of the same name) and
starts it.

    TARVIK_BRICKS=sim python3 upload_and_run.py PROGRAM.rxe
"""

import os
import sys

import tarvik


def show_progress(done: int, total: int) -> None:
    print(f"\r{done} of {total} bytes", end="", flush=True)


def main(path: str) -> int:
    name = os.path.basename(path)
    with tarvik.Brick.open() as brick:
        brick.upload(path, name, replace=True, progress=show_progress)
        print()
        brick.start_program(name)
        print(f"running: {brick.running_program()}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: upload_and_run.py PROGRAM.rxe")
    try:
        sys.exit(main(sys.argv[1]))
    except tarvik.Error as error:
        sys.exit(f"upload_and_run: {error}")
