"""Contexts, brick specs and the search."""

from __future__ import annotations

import dataclasses
import threading
from typing import List, Optional, Tuple, Union

from . import _tarvik
from ._errors import bad_argument


@dataclasses.dataclass
class Settings:
    """The settings of a context; Context.from_environment() reads them from the
    TARVIK_* variables the programs read."""

    bricks: str = ""
    """Bricks to try besides USB and paired Bluetooth bricks, comma-separated:
    ``sim``, ``sim:NAME``, ``serial:PATH``, ``tcp:HOST:PORT``, ``bt:ADDRESS``."""
    search_bluetooth: bool = True
    """Whether a search tries the radio (serial, tcp, bt entries and paired bricks)."""
    bluetooth_gap_ms: int = -1
    """The pause after each exchange on a link that turns around; -1: each medium's own."""
    trace: bool = False
    """Telegrams go to the log at level tarvik.TRACE."""
    keep_alive_s: int = 60
    """How often an open brick gets a KEEPALIVE (whenever none went out for that
    long, idle or busy); 0: never."""
    sim_log: str = ""
    """The in-process simulated bricks: a file that receives every telegram as a line."""
    sim_world: str = ""
    """What the simulated bricks' sensors see ("light=45,sonar=120", "arena:default")."""
    sim_latency_ms: str = ""
    """How long the simulated bricks hold back each reply, in milliseconds."""
    sim_link: str = ""
    """The simulated link's model (radio turn-around, sleep timer, ...)."""
    sim_fresh: bool = False
    """Every simulated brick starts as a new one, whatever it kept (TARVIK_SIM_FRESH)."""
    state_home: str = ""
    """The folder below which simulated bricks keep their flash between runs, as a
    real brick does (from_environment: $XDG_STATE_HOME, else ~/.local/state);
    empty: they keep nothing."""


class Context:
    """What a program's bricks share: the settings, the log (to the logger
    ``tarvik``) and the media a search tries, the in-process simulated brick
    among them. Bricks opened without a context use tarvik.default_context()."""

    def __init__(self, settings: Optional[Settings] = None, **fields: object) -> None:
        """A context of settings (default settings when None), with fields
        (any of Settings' names) changed: ``Context(sim_world="arena:default")``."""
        chosen = dataclasses.replace(settings or Settings(), **fields)
        self._native = _tarvik._Context(dataclasses.asdict(chosen))

    @classmethod
    def from_environment(cls) -> Context:
        """A context of the settings the TARVIK_* variables give, read now."""
        context = cls.__new__(cls)
        context._native = _tarvik._Context.from_environment()
        return context

    @property
    def settings(self) -> Settings:
        """The settings this context was made with."""
        return Settings(**self._native.settings())

    def __repr__(self) -> str:
        return f"Context({self.settings!r})"


_default: Optional[Context] = None
_default_lock = threading.Lock()


def default_context() -> Context:
    """The context of bricks opened without one: Context.from_environment(),
    made on first use."""
    global _default
    with _default_lock:
        if _default is None:
            _default = Context.from_environment()
        return _default


@dataclasses.dataclass(frozen=True)
class Usb:
    """A brick on the USB bus, by its name or its serial number; empty: the first."""

    name_or_serial: str = ""


@dataclasses.dataclass(frozen=True)
class Serial:
    """A brick behind a serial port or pseudo-terminal (/dev/rfcomm0, tarvik-sim --pty)."""

    path: str


@dataclasses.dataclass(frozen=True)
class Tcp:
    """A brick (or tarvik-sim --listen) over TCP."""

    host: str
    port: int


@dataclasses.dataclass(frozen=True)
class Bluetooth:
    """A paired brick over Bluetooth, by its address or the name it was paired under."""

    address_or_name: str


@dataclasses.dataclass(frozen=True)
class Sim:
    """A simulated brick inside this program; bricks of one name in one context are one brick."""

    name: str = "NXT"


Spec = Union[Usb, Serial, Tcp, Bluetooth, Sim]
"""Any one of the specs."""


def _parts(spec: Spec) -> Tuple[str, str, int]:
    if isinstance(spec, Usb):
        return ("usb", spec.name_or_serial, 0)
    if isinstance(spec, Serial):
        return ("serial", spec.path, 0)
    if isinstance(spec, Tcp):
        return ("tcp", spec.host, spec.port)
    if isinstance(spec, Bluetooth):
        return ("bt", spec.address_or_name, 0)
    if isinstance(spec, Sim):
        return ("sim", spec.name, 0)
    raise bad_argument("spec", "a brick spec is Usb, Serial, Tcp, Bluetooth or Sim", spec)


def _spec_of(parts: Tuple[str, str, int]) -> Spec:
    medium, text, port = parts
    if medium == "usb":
        return Usb(text)
    if medium == "serial":
        return Serial(text)
    if medium == "tcp":
        return Tcp(text, port)
    if medium == "bt":
        return Bluetooth(text)
    return Sim(text)


def parse_spec(text: str) -> Spec:
    """Reads one entry as Settings.bricks writes it ("tcp:localhost:4242",
    "sim:ALPHA", "usb:NXT"); BadArgument for text that names no medium."""
    return _spec_of(_tarvik._parse_spec(text))


def spec_text(spec: Spec) -> str:
    """The spec as Settings.bricks writes an entry."""
    return _tarvik._spec_text(_parts(spec))


@dataclasses.dataclass(frozen=True)
class Candidate:
    """A brick a search found, not held open; Brick.open(candidate) opens it."""

    medium: str
    """Where: "usb", "serial", "tcp", "bt" or "sim"."""
    name: str
    """The brick's own name."""
    resource_name: str
    """Where it was found ("USB::NXT::1-4", "SIM::NXT::0")."""
    spec: Spec
    """Names this brick again (for a program to keep)."""
    _native: _tarvik._Candidate = dataclasses.field(repr=False, compare=False)


@dataclasses.dataclass
class SearchResult:
    """What one search found, and why each place without a brick held none."""

    candidates: List[Candidate]
    report: List[Tuple[str, str]]
    """(place, reason) for each place that held nothing usable."""


def search(context: Optional[Context] = None) -> SearchResult:
    """Searches every place the context's settings name, keeping nothing open."""
    native, report = _tarvik._find((context or default_context())._native)
    candidates = [Candidate(c.medium, c.name, c.resource_name, _spec_of(c.spec), c) for c in native]
    return SearchResult(candidates, list(report))


def find(context: Optional[Context] = None) -> List[Candidate]:
    """The bricks a search finds, in search order (USB, then Settings.bricks,
    then paired Bluetooth bricks); none is kept open."""
    return search(context).candidates
