"""The exceptions of tarvik: one base, tarvik.Error, and a subclass for each
kind of failure a program catches by meaning. Their messages are the
library's own, word for word."""

from __future__ import annotations

from typing import Dict, List, Optional, Sequence, Tuple, Type

from ._enums import BrickStatus, ErrorCode


class Error(Exception):
    """Why a call failed.

    ``code`` names what went wrong (an ErrorCode), ``status`` is the brick's
    status (a BrickStatus) when the brick itself refused, ``report`` lists
    (place, reason) for each place a search looked without finding a brick.
    ``str(error)`` is the library's message."""

    code: ErrorCode
    status: Optional[BrickStatus]
    status_byte: Optional[int]
    report: List[Tuple[str, str]]

    def __init__(self, message: str, code: ErrorCode = ErrorCode.IO_ERROR, status: Optional[int] = None,
                 report: Sequence[Tuple[str, str]] = ()) -> None:
        super().__init__(message)
        self.message = message
        self.code = code
        self.status_byte = status
        self.status = _status_of(status)
        self.report = list(report)


def _status_of(byte: Optional[int]) -> Optional[BrickStatus]:
    if byte is None:
        return None
    try:
        return BrickStatus(byte)
    except ValueError:
        return None


class NotFound(Error):
    """No brick was found, or none matched; ``report`` says why at each place."""


class BadArgument(Error, ValueError):
    """An argument was outside its range; nothing was sent."""


class LinkLost(Error):
    """The link is gone: unplugged, switched off, closed by the peer."""


class NoReply(Error):
    """No (whole) reply came within the medium's time-out."""


class BrickRefused(Error):
    """The brick answered with an error; ``status`` holds it."""


class BadReply(Error):
    """The reply was not one the request can have, or the link is out of step."""


class NoAccess(Error):
    """No permission to open the brick (see the README's USB set-up)."""


class Busy(Error):
    """Another program holds the brick."""


class RadioFailed(Error):
    """Bluetooth is missing, switched off, or refused the pairing."""


class Cancelled(Error):
    """Brick.cancel() ended the call."""


class Stalled(Error):
    """A motor stopped moving before it reached its target."""


class AlreadyExists(Error):
    """A file of that name is on the brick and replacing was not asked for."""


class NoSpace(Error):
    """Not enough free flash on the brick."""


class NoMessage(Error):
    """The mailbox is empty (or stayed empty for the wait)."""


class NotOpen(Error):
    """The brick is closed."""


_CLASSES: Dict[ErrorCode, Type[Error]] = {
    ErrorCode.NOT_FOUND: NotFound,
    ErrorCode.BAD_ARGUMENT: BadArgument,
    ErrorCode.LINK_LOST: LinkLost,
    ErrorCode.NO_REPLY: NoReply,
    ErrorCode.BRICK_REFUSED: BrickRefused,
    ErrorCode.BAD_REPLY: BadReply,
    ErrorCode.NO_ACCESS: NoAccess,
    ErrorCode.BUSY: Busy,
    ErrorCode.RADIO_FAILED: RadioFailed,
    ErrorCode.CANCELLED: Cancelled,
    ErrorCode.STALLED: Stalled,
    ErrorCode.ALREADY_EXISTS: AlreadyExists,
    ErrorCode.NO_SPACE: NoSpace,
    ErrorCode.NO_MESSAGE: NoMessage,
    ErrorCode.NOT_OPEN: NotOpen,
}


def _from_library(code: int, message: str, status: Optional[int], report: Sequence[Tuple[str, str]]) -> Error:
    """The exception for an error of the library (called by the compiled module)."""
    kind = ErrorCode(code)
    return _CLASSES.get(kind, Error)(message, kind, status, report)


def bad_argument(name: str, why: str, got: object) -> BadArgument:
    """A BadArgument worded as the library words its own."""
    return BadArgument(f"{name}: {why} (got {got!r})", ErrorCode.BAD_ARGUMENT)
