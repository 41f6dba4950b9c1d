"""A simulated brick's robot in its arena, read beside the link: it moves as
its wheels turn, a brick in no arena has none, and a closed brick says so."""

from __future__ import annotations

import pytest

import tarvik


def test_the_robot_moves_as_its_wheels_turn_and_a_brick_in_no_arena_has_none() -> None:
    plain = tarvik.Context(bricks="sim", search_bluetooth=False)
    with tarvik.Brick.open(tarvik.Sim(), context=plain) as brick:
        assert brick.robot_pose() is None
        assert brick.arena_picture() is None

    arena = tarvik.Context(bricks="sim", search_bluetooth=False, sim_world="arena:default")
    brick = tarvik.Brick.open(tarvik.Sim(), context=arena)
    start = brick.robot_pose()
    assert start is not None
    assert (start.x_mm, start.y_mm, start.heading_deg, start.blocked) == (500, 250, 0, False)
    assert start.wheels == (tarvik.Port.B, tarvik.Port.A)
    assert all(isinstance(port, tarvik.Port) for port in start.wheels)

    brick.drive(60, 60, 0.4, ports=start.wheels)
    driven = brick.robot_pose()
    assert driven is not None
    assert driven.x_mm > start.x_mm + 50
    assert driven.y_mm == pytest.approx(start.y_mm, abs=1)
    picture = brick.arena_picture()
    assert picture is not None and "<svg" in picture and 'id="path"' in picture
    assert '<g id="robot" transform="translate(' in picture
    assert "translate(500.0 250.0)" not in picture, "the robot where it started"

    brick.close()
    with pytest.raises(tarvik.NotOpen):
        brick.robot_pose()
    with pytest.raises(tarvik.NotOpen):
        brick.arena_picture()
