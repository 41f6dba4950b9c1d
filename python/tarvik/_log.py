"""The library's log lines go to the logger ``tarvik``, silent until a program
configures logging (the logger has a NullHandler)."""

from __future__ import annotations

import logging

TRACE = 5
"""The level of the telegram trace (Settings.trace), below logging.DEBUG."""

logger = logging.getLogger("tarvik")
logger.addHandler(logging.NullHandler())

# The library's LogLevel values, in order: error, warning, info, debug, trace.
_LEVELS = (logging.ERROR, logging.WARNING, logging.INFO, logging.DEBUG, TRACE)


def _emit(level: int, message: str) -> None:
    """Logs one line of the library (called by the compiled module)."""
    python_level = _LEVELS[level] if 0 <= level < len(_LEVELS) else logging.DEBUG
    if logger.isEnabledFor(python_level):
        logger.log(python_level, "%s", message)
