"""An open brick, its motors and its sensors."""

from __future__ import annotations

import dataclasses
import os
from types import TracebackType
from typing import Callable, List, Optional, Tuple, Type, Union

from . import _tarvik
from ._context import Candidate, Context, Spec, _parts, default_context
from ._enums import FileKind, Port, SensorKind
from ._errors import bad_argument

MotorPortLike = Union[Port, str]
"""A motor port: tarvik.Port.A or "A" (also "a")."""
Progress = Callable[[int, int], object]
"""Called after each piece of a transfer with the bytes done and the total."""


def _motor_port(port: MotorPortLike) -> Port:
    if isinstance(port, Port):
        return port
    if isinstance(port, str) and port.upper() in Port.__members__:
        return Port[port.upper()]
    raise bad_argument("port", "a motor port is A, B or C", port)


def _sensor_port(port: int) -> int:
    if isinstance(port, int) and not isinstance(port, bool) and 1 <= port <= 4:
        return port
    raise bad_argument("port", "a sensor port is 1 to 4, as printed on the brick", port)


def _milliseconds(seconds: float, name: str) -> int:
    if isinstance(seconds, (int, float)) and not isinstance(seconds, bool):
        return round(seconds * 1000)
    raise bad_argument(name, "a time in seconds", seconds)


def _text_bytes(text: Union[str, bytes]) -> bytes:
    return text.encode() if isinstance(text, str) else bytes(text)


@dataclasses.dataclass(frozen=True)
class Version:
    """A version as major.minor."""

    major: int
    minor: int

    def __str__(self) -> str:
        return f"{self.major}.{self.minor}"


@dataclasses.dataclass(frozen=True)
class DeviceInfo:
    """What a brick tells about itself."""

    name: str
    """At most 15 characters."""
    bluetooth_address: str
    """As "00:16:53:0A:0B:0C"."""
    signal_strength: int
    """The four signal bytes, little-endian."""
    free_flash: int
    """Bytes."""
    firmware: Version
    """The firmware's version."""
    protocol: Version
    """The protocol's version."""


@dataclasses.dataclass(frozen=True)
class FileEntry:
    """A file in the brick's flash."""

    name: str
    size: int


@dataclasses.dataclass(frozen=True)
class ModuleEntry:
    """A firmware module of the brick."""

    name: str
    id: int
    size: int
    io_map_size: int


@dataclasses.dataclass(frozen=True)
class RobotPose:
    """Where a simulated brick's robot stands in its arena: millimetres from
    the arena's lower left corner, y upwards."""

    x_mm: float
    """Across the arena."""
    y_mm: float
    """Up the arena."""
    heading_deg: float
    """Degrees anticlockwise from the x axis: 0 along x, 90 along y."""
    blocked: bool
    """The wheels stalled against a wall or an obstacle."""
    wheels: Tuple[Port, Port]
    """The motors of its left and right wheels, as Brick.drive's ports take them."""


class Motor:
    """One motor of a Brick (Brick.motor("A")). Calls after its brick closed
    raise NotOpen."""

    def __init__(self, brick: Brick, native: _tarvik._Motor) -> None:
        self._brick = brick  # the brick stays open while its motors are in use
        self._native = native

    @property
    def port(self) -> Port:
        """The port this motor is on."""
        return Port(self._native.port)

    def run(self, power: int) -> None:
        """Runs at power -100 to 100 (negative: backwards), speed-regulated,
        until stopped or the brick closes."""
        self._native.run(power)

    def brake(self) -> None:
        """Stops, holding the position."""
        self._native.brake()

    def coast(self) -> None:
        """Stops, letting the motor turn freely."""
        self._native.coast()

    @property
    def rotation(self) -> int:
        """Degrees turned since the count was last reset."""
        return self._native.rotation_count()

    def reset_rotation(self) -> None:
        """Starts the rotation count afresh from 0."""
        self._native.reset_rotation_count()

    def run_to(self, target: int, power: int) -> None:
        """Runs at power (1 to 100) until the rotation count reaches target,
        then brakes. Stalled when the motor stops on the way; Ctrl-C brakes
        the motor and raises KeyboardInterrupt."""
        self._native.run_to(target, power)

    def run_for(self, degrees: int, power: int) -> None:
        """Runs at power (1 to 100) for degrees (negative: backwards) from
        where the motor stands, then brakes; as run_to otherwise."""
        self._native.run_for(degrees, power)

    def __repr__(self) -> str:
        return f"<tarvik.Motor {self.port.name} of {self._brick.resource_name}>"


class Sensor:
    """One sensor of a Brick (Brick.sensor(1, tarvik.Touch)), its port set up
    for its kind."""

    def __init__(self, brick: Brick, native: _tarvik._Sensor) -> None:
        self._brick = brick
        self._native = native

    @property
    def port(self) -> int:
        """The port, 1 to 4."""
        return self._native.port

    @property
    def kind(self) -> SensorKind:
        """What the port was set up for."""
        return SensorKind(self._native.kind)

    def read(self) -> int:
        """The current reading, in the kind's unit (see SensorKind)."""
        return self._native.read()

    @property
    def value(self) -> int:
        """The current reading, as read() gives it."""
        return self._native.read()

    def __repr__(self) -> str:
        return f"<tarvik.Sensor {self.port} {self.kind.name} of {self._brick.resource_name}>"


class Brick:
    """An open brick. Open one with Brick.open(); use it in a ``with`` block
    (or close() it): leaving the block, or the brick being collected, coasts
    the motors it set running and closes the link. A program running on the
    brick is left alone.

    Calls talk to the brick with the GIL let go, so other threads run
    meanwhile; calls on one brick from several threads take turns. A call
    that waits (run_to, drive, wait_message, upload, download) ends on Ctrl-C
    within milliseconds, stopping what it started, and raises
    KeyboardInterrupt; cancel() ends it from another thread (Cancelled).
    Failures raise tarvik.Error subclasses."""

    def __init__(self, native: _tarvik._Brick, context: Context) -> None:
        """Use Brick.open()."""
        self._native = native
        self._context = context  # the context lives as long as its bricks

    @classmethod
    def open(cls, target: Union[None, str, Spec, Candidate] = None, *, context: Optional[Context] = None) -> Brick:
        """Opens a brick, and no other: the first one found (target None or
        ""), the one called target (its own name or its whole resource name),
        the one a spec names (Usb(), Serial(path), Tcp(host, port),
        Bluetooth(address), Sim(name)), or a candidate of find(). NotFound
        (with the search's report) when there is none."""
        chosen = context or default_context()
        if target is None or isinstance(target, str):
            native = _tarvik._open_name(chosen._native, target or "")
        elif isinstance(target, Candidate):
            native = _tarvik._open_candidate(chosen._native, target._native)
        else:
            native = _tarvik._open_spec(chosen._native, _parts(target))
        return cls(native, chosen)

    def __enter__(self) -> Brick:
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.close()

    def close(self) -> None:
        """Coasts the motors this brick set running and did not stop, and
        closes the link; later calls raise NotOpen. Closing twice is fine."""
        self._native.close()

    @property
    def is_open(self) -> bool:
        """True while the brick is reachable (not closed, unplugged, switched off)."""
        return self._native.is_open()

    @property
    def resource_name(self) -> str:
        """Where the brick was found ("SIM::NXT::0", "USB::NXT::0016530A0B0C")."""
        return self._native.resource_name()

    @property
    def context(self) -> Context:
        """The context the brick was opened in."""
        return self._context

    def cancel(self) -> None:
        """Ends the waiting call in progress on this brick with Cancelled, and
        every later one until resume(); what the call started is stopped.
        Safe from any thread."""
        self._native.cancel()

    def resume(self) -> None:
        """Lets calls run again after cancel()."""
        self._native.resume()

    @property
    def cancelled(self) -> bool:
        """True between cancel() and resume()."""
        return self._native.cancelled()

    def set_keep_alive(self, seconds: int) -> None:
        """How often the brick object sends a KEEPALIVE on its own: whenever
        none went out for that many seconds, idle or inside a long call; 0
        stops it."""
        self._native.set_keep_alive(seconds)

    def info(self) -> DeviceInfo:
        """Name, Bluetooth address, signal, free flash and versions."""
        name, address, signal, free, firmware, protocol = self._native.info()
        return DeviceInfo(name, ":".join(f"{b:02X}" for b in address), signal, free, Version(*firmware),
                          Version(*protocol))

    def name(self) -> str:
        """The brick's own name."""
        return self._native.name()

    def set_name(self, name: str) -> None:
        """Renames the brick (1 to 15 printable characters)."""
        self._native.set_name(name)

    def battery_millivolts(self) -> int:
        """The battery voltage in millivolts."""
        return self._native.battery_millivolts()

    def keep_alive(self) -> int:
        """Sends a KEEPALIVE now; the brick's sleep time in milliseconds (0: never)."""
        return self._native.keep_alive()

    def play_tone(self, frequency_hz: int, duration_ms: int) -> None:
        """Plays a tone of 200 to 14000 Hz for 1 to 65535 ms; returns at once."""
        self._native.play_tone(frequency_hz, duration_ms)

    def play_sound_file(self, file_name: str, loop: bool = False) -> None:
        """Plays a sound file on the brick ("name.rso"), once or again and again."""
        self._native.play_sound_file(file_name, loop)

    def stop_sound(self) -> None:
        """Stops the sound file playing."""
        self._native.stop_sound()

    def motor(self, port: MotorPortLike) -> Motor:
        """The motor on port ("A", "B", "C" or tarvik.Port.A ...)."""
        return Motor(self, self._native.motor(_motor_port(port).value))

    def drive(self, left: int, right: int, seconds: float,
              ports: Tuple[MotorPortLike, MotorPortLike] = (Port.B, Port.C)) -> None:
        """Runs the two drive motors (left on B, right on C unless ports say)
        at powers -100 to 100 for seconds, then brakes both. Ctrl-C brakes
        them and raises KeyboardInterrupt."""
        left_port, right_port = (_motor_port(p) for p in ports)
        self._native.drive(left, right, _milliseconds(seconds, "seconds"), left_port.value, right_port.value)

    def stop_motors(self) -> None:
        """Coasts all three motors, whoever started them."""
        self._native.stop_motors()

    def sensor(self, port: int, kind: SensorKind, *, lamp: Optional[bool] = None) -> Sensor:
        """Sets up input port 1 to 4 for kind (tarvik.Touch, Sound, Light,
        Ultrasonic) and gives its sensor. For a light sensor, lamp=True
        switches its lamp on (the same as tarvik.LightLampOn), lamp=False off."""
        if not isinstance(kind, SensorKind):
            raise bad_argument("kind", "a tarvik.SensorKind", kind)
        if lamp is not None and kind in (SensorKind.LIGHT, SensorKind.LIGHT_LAMP_ON):
            kind = SensorKind.LIGHT_LAMP_ON if lamp else SensorKind.LIGHT
        return Sensor(self, self._native.sensor(_sensor_port(port), kind.value))

    def start_program(self, file_name: str) -> None:
        """Starts a program file already on the brick ("name.rxe")."""
        self._native.start_program(file_name)

    def stop_program(self) -> None:
        """Stops the running program; BrickRefused (NO_ACTIVE_PROGRAM) when none runs."""
        self._native.stop_program()

    def running_program(self) -> Optional[str]:
        """The file name of the running program; None when none runs."""
        return self._native.running_program()

    def send_message(self, box: int, text: Union[str, bytes]) -> None:
        """Leaves text (at most 58 bytes) in mailbox 1 to 10 of the running program."""
        self._native.send_message(box, _text_bytes(text))

    def read_message(self, box: int, keep: bool = False) -> str:
        """Takes the oldest message the running program left in mailbox 1 to
        10 (keep: leaves it there); NoMessage when none is."""
        return self._native.read_message(box, keep).decode(errors="replace")

    def wait_message(self, box: int, timeout: float, keep: bool = False) -> str:
        """read_message, asked again every 100 ms until a message comes or
        timeout seconds pass (NoMessage). Ctrl-C ends the wait."""
        return self._native.wait_message(box, _milliseconds(timeout, "timeout"), keep).decode(errors="replace")

    def upload(self, source: Union[str, os.PathLike[str], bytes], name: Optional[str] = None, *,
               kind: FileKind = FileKind.AUTOMATIC, replace: bool = False, progress: Optional[Progress] = None) -> None:
        """Writes a local file (a path) or bytes to the brick as name (by
        default the path's file name). Checks the free flash first; a transfer
        that fails midway deletes what it wrote. AlreadyExists unless replace.
        progress(done, total) is called after each piece; an exception it
        raises, or Ctrl-C, ends the transfer."""
        if isinstance(source, (bytes, bytearray, memoryview)):
            content = bytes(source)
            if name is None:
                raise bad_argument("name", "uploading bytes needs a file name", name)
        else:
            with open(source, "rb") as local:
                content = local.read()
            name = name or os.path.basename(os.fspath(source))
        self._native.upload(name, content, kind.value, replace, progress)

    def download(self, file_name: str, progress: Optional[Progress] = None) -> bytes:
        """The whole content of a file on the brick."""
        return self._native.download(file_name, progress)

    def remove(self, file_name: str) -> None:
        """Deletes a file on the brick."""
        self._native.remove(file_name)

    def files(self, pattern: str = "*.*") -> List[FileEntry]:
        """The files matching pattern ("*.*", "*.rxe", "name.*", or a whole name)."""
        return [FileEntry(name, size) for name, size in self._native.files(pattern)]

    def modules(self, pattern: str = "*.mod") -> List[ModuleEntry]:
        """The firmware modules matching pattern ("*.mod", "Command.*")."""
        return [ModuleEntry(*entry) for entry in self._native.modules(pattern)]

    def read_io_map(self, module_name: str, offset: int, length: int) -> bytes:
        """length bytes (1 to 65535) of a module's I/O map from offset."""
        return self._native.read_io_map(module_name, offset, length)

    def robot_pose(self) -> Optional[RobotPose]:
        """Where the robot of a simulated brick in an arena (Sim with
        sim_world="arena:default", or TARVIK_SIM_WORLD) stands now; None for
        every other brick. Sends nothing to the brick."""
        pose = self._native.robot_pose()
        if pose is None:
            return None
        x_mm, y_mm, heading_deg, blocked, left, right = pose
        return RobotPose(x_mm, y_mm, heading_deg, blocked, (Port(left), Port(right)))

    def arena_picture(self) -> Optional[str]:
        """That arena as an SVG picture: its floor, walls and obstacles, the
        path the robot drove (the element with id "path") and the robot (id
        "robot"); None for every other brick."""
        return self._native.arena_picture()

    def __repr__(self) -> str:
        return f"<tarvik.Brick {self.resource_name}>"
