"""The default arena's dark loop and how far a driven path kept to it, from
the simulated robot's trace (the SVG the simulated brick writes)."""

from __future__ import annotations

import math
import xml.etree.ElementTree as ElementTree
from typing import List, Tuple

Point = Tuple[float, float]

# The loop's centre line: the outline of a rectangle from (250, 250), 1500 mm
# by 1000 mm, its corners rounded at 250 mm (sim/arena.cpp's default arena).
CENTRE, HALF, CORNER = (1000.0, 750.0), (750.0, 500.0), 250.0


def distance_to_line(p: Point) -> float:
    qx = abs(p[0] - CENTRE[0]) - (HALF[0] - CORNER)
    qy = abs(p[1] - CENTRE[1]) - (HALF[1] - CORNER)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return abs(outside + min(max(qx, qy), 0.0) - CORNER)


def trace_path(svg_path: str) -> List[Point]:
    """The robot's path in arena millimetres."""
    for element in ElementTree.parse(svg_path).iter():
        if element.get("id") == "path":
            pairs = (item.split(",") for item in (element.get("points") or "").split())
            return [(float(x), float(y)) for x, y in pairs]
    raise ValueError(f"{svg_path} holds no path")
