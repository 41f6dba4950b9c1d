// A uniform grid over the arena that lists, for each cell, the obstacles
// whose bounds reach into it: a question about one place (what the body
// touches, what the sonar hears) looks at the obstacles near it, not at all
// of them, so a robot step costs the same in a crowded arena as in an empty one.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/arena.h"

namespace sim {

struct ObstacleGrid {
  // Cells of cell_mm from the arena's corner (0, 0); bounds past the walls
  // fall in the border cells.
  double cell_mm = 100;
  int columns = 0, rows = 0;
  // Obstacle indices of cell (column, row): items[starts[c]] to
  // items[starts[c + 1]], c = row * columns + column, in rising order.
  std::vector<uint32_t> starts;
  std::vector<uint32_t> items;
  // Obstacles that span too many cells to list cell by cell: every question looks at them.
  std::vector<uint32_t> large;
  // The cells each listed obstacle covers, for visiting it once.
  struct Span {
    int column0 = 0, row0 = 0, column1 = -1, row1 = -1;
  };
  std::vector<Span> spans;

  int column_of(double x) const { return clamp_cell(x, columns); }
  int row_of(double y) const { return clamp_cell(y, rows); }
  const uint32_t* begin(int column, int row) const { return items.data() + starts[cell(column, row)]; }
  const uint32_t* end(int column, int row) const { return items.data() + starts[cell(column, row) + 1]; }

 private:
  std::size_t cell(int column, int row) const { return static_cast<std::size_t>(row) * columns + column; }
  int clamp_cell(double v, int count) const {
    const double at = std::floor(v / cell_mm);
    return at < 0 ? 0 : at >= count ? count - 1 : static_cast<int>(at);
  }
};

ObstacleGrid grid_build(const Arena& arena);

// Calls visit(index) once for each obstacle whose bounds may meet the
// rectangle from (x0, y0) to (x1, y1), large ones included, in no set order.
template <typename Visit>
void grid_visit_rect(const ObstacleGrid& grid, double x0, double y0, double x1, double y1, Visit visit) {
  for (uint32_t i : grid.large) visit(i);
  if (grid.columns == 0) return;
  const int c0 = grid.column_of(x0), c1 = grid.column_of(x1);
  const int r0 = grid.row_of(y0), r1 = grid.row_of(y1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c)
      for (const uint32_t* i = grid.begin(c, r); i != grid.end(c, r); ++i) {
        // Seen once: from the first cell of the rectangle it covers.
        const ObstacleGrid::Span& s = grid.spans[*i];
        if (c == std::max(s.column0, c0) && r == std::max(s.row0, r0)) visit(*i);
      }
}

}  // namespace sim
