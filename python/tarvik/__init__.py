"""Tarvik for Python: drive an NXT brick from Linux over USB, Bluetooth, a
serial port, TCP, or the simulated brick built in.

    import tarvik

    with tarvik.Brick.open("NXT") as brick:      # or tarvik.Sim(), tarvik.Tcp("host", 4242), ...
        brick.motor("A").run_to(360, 75)
        distance = brick.sensor(4, tarvik.Ultrasonic).read()

Set TARVIK_BRICKS=sim to use the simulated brick without one. Failures raise
tarvik.Error subclasses; log lines go to the logger "tarvik"."""

from __future__ import annotations

import atexit as _atexit

from . import _tarvik
from ._brick import (Brick, DeviceInfo, FileEntry, ModuleEntry, Motor, MotorPortLike, Progress, RobotPose, Sensor,
                     Version)
from ._context import (Bluetooth, Candidate, Context, SearchResult, Serial, Settings, Sim, Spec, Tcp, Usb,
                       default_context, find, parse_spec, search, spec_text)
from ._enums import BrickStatus, ErrorCode, FileKind, Port, SensorKind
from ._errors import (AlreadyExists, BadArgument, BadReply, BrickRefused, Busy, Cancelled, Error, LinkLost, NoAccess,
                      NoMessage, NoReply, NoSpace, NotFound, NotOpen, RadioFailed, Stalled)
from ._log import TRACE

Touch = SensorKind.TOUCH
"""A touch sensor: 1 pressed, 0 released."""
Sound = SensorKind.SOUND
"""A sound sensor: loudness in percent."""
Light = SensorKind.LIGHT
"""A light sensor, lamp off: the ambient light in percent."""
LightLampOn = SensorKind.LIGHT_LAMP_ON
"""A light sensor, lamp on: the reflected light in percent."""
Ultrasonic = SensorKind.ULTRASONIC
"""An ultrasonic sensor: the distance in cm, 255 when nothing is seen."""

__version__ = "0.1.0"

# Log lines from the library's threads stop entering Python before the
# interpreter goes.
_atexit.register(_tarvik._stop_log)

__all__ = [
    "AlreadyExists", "BadArgument", "BadReply", "Bluetooth", "Brick", "BrickRefused", "BrickStatus", "Busy",
    "Cancelled", "Candidate", "Context", "DeviceInfo", "Error", "ErrorCode", "FileEntry", "FileKind", "Light",
    "LightLampOn", "LinkLost", "ModuleEntry", "Motor", "MotorPortLike", "NoAccess", "NoMessage", "NoReply", "NoSpace",
    "NotFound", "NotOpen", "Port", "Progress", "RadioFailed", "RobotPose", "SearchResult", "Sensor", "SensorKind",
    "Serial", "Settings", "Sim", "Sound", "Spec", "Stalled", "TRACE", "Tcp", "Touch", "Ultrasonic", "Usb", "Version",
    "default_context", "find", "parse_spec", "search", "spec_text",
]

# The public classes show as tarvik.X in reprs and tracebacks, where users meet them.
for _name in __all__:
    _item = globals()[_name]
    if isinstance(_item, type):
        _item.__module__ = __name__
del _name, _item
