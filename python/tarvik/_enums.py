"""The enumerations of tarvik, with the values the library gives them."""

from __future__ import annotations

import enum


class Port(enum.Enum):
    """A motor's output port, as printed on the brick."""

    A = 0
    B = 1
    C = 2


class SensorKind(enum.Enum):
    """What sits on an input port, and so what a reading means."""

    TOUCH = 0
    """1 pressed, 0 released."""
    SOUND = 1
    """Loudness, percent of full scale (dB weighting)."""
    LIGHT = 2
    """Light with the sensor's lamp off (ambient), percent."""
    LIGHT_LAMP_ON = 3
    """Reflected light with the sensor's own lamp on, percent."""
    ULTRASONIC = 4
    """Distance in centimetres, 255 when nothing is seen."""


class FileKind(enum.Enum):
    """How the brick keeps a file."""

    AUTOMATIC = 0
    """By the name's extension: contiguous for .rxe .ric .rtm .sys, data for .rdt, else plain."""
    PLAIN = 1
    """Stored wherever flash is free."""
    CONTIGUOUS = 2
    """In one piece, as programs and pictures must be to run or show from flash."""
    DATA = 3
    """A data log a program on the brick may append to."""


class ErrorCode(enum.Enum):
    """What went wrong; the values are the library's and stable."""

    OK = 0
    NOT_FOUND = 1
    BAD_ARGUMENT = 2
    LINK_LOST = 3
    NO_REPLY = 4
    BRICK_REFUSED = 5
    BAD_REPLY = 6
    NO_ACCESS = 7
    BUSY = 8
    RADIO_FAILED = 9
    CANCELLED = 10
    STALLED = 11
    ALREADY_EXISTS = 12
    NO_SPACE = 13
    NO_MESSAGE = 14
    NOT_OPEN = 15
    IO_ERROR = 16


class BrickStatus(enum.Enum):
    """A status byte a brick answers with, by name."""

    SUCCESS = 0x00
    PENDING_TRANSACTION = 0x20
    MAILBOX_EMPTY = 0x40
    REQUEST_FAILED = 0xBD
    UNKNOWN_OPCODE = 0xBE
    INSANE_PACKET = 0xBF
    OUT_OF_RANGE = 0xC0
    BUS_ERROR = 0xDD
    NO_FREE_MEMORY = 0xDE
    CHANNEL_NOT_VALID = 0xDF
    CHANNEL_BUSY = 0xE0
    NO_ACTIVE_PROGRAM = 0xEC
    ILLEGAL_SIZE = 0xED
    ILLEGAL_MAILBOX = 0xEE
    INVALID_FIELD = 0xEF
    BAD_INPUT_OUTPUT = 0xF0
    INSUFFICIENT_MEMORY = 0xFB
    BAD_ARGUMENTS = 0xFF
    NO_MORE_HANDLES = 0x81
    NO_SPACE = 0x82
    NO_MORE_FILES = 0x83
    END_OF_FILE_EXPECTED = 0x84
    END_OF_FILE = 0x85
    NOT_LINEAR_FILE = 0x86
    FILE_NOT_FOUND = 0x87
    HANDLE_ALREADY_CLOSED = 0x88
    NO_LINEAR_SPACE = 0x89
    UNDEFINED_ERROR = 0x8A
    FILE_IS_BUSY = 0x8B
    NO_WRITE_BUFFERS = 0x8C
    APPEND_NOT_POSSIBLE = 0x8D
    FILE_IS_FULL = 0x8E
    FILE_EXISTS = 0x8F
    MODULE_NOT_FOUND = 0x90
    OUT_OF_BOUNDARY = 0x91
    ILLEGAL_FILE_NAME = 0x92
    ILLEGAL_HANDLE = 0x93
