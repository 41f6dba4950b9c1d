#include "sim/arena_grid.h"

namespace sim {

namespace {

constexpr double kCellMm = 100;          // under a robot's width: a step's question meets a few cells
constexpr double kMostCells = 1 << 14;   // a larger arena gets larger cells
constexpr int kMostCellsPerObstacle = 64;
// Bounds are widened by this much, so that rounding never leaves an obstacle
// out of a cell it reaches.
constexpr double kSlackMm = 0.01;

struct Bounds {
  double x0, y0, x1, y1;
};

Bounds bounds_of(const Obstacle& o) {
  if (o.shape == Obstacle::Shape::Round) return {o.x - o.r, o.y - o.r, o.x + o.r, o.y + o.r};
  return {o.x, o.y, o.x + o.w, o.y + o.h};
}

}  // namespace

ObstacleGrid grid_build(const Arena& arena) {
  ObstacleGrid grid;
  grid.cell_mm = std::max(kCellMm, std::sqrt(arena.width_mm * arena.height_mm / kMostCells));
  grid.columns = std::max(1, static_cast<int>(std::ceil(arena.width_mm / grid.cell_mm)));
  grid.rows = std::max(1, static_cast<int>(std::ceil(arena.height_mm / grid.cell_mm)));
  const std::size_t cells = static_cast<std::size_t>(grid.columns) * grid.rows;
  grid.spans.resize(arena.obstacles.size());
  std::vector<uint32_t> counts(cells + 1, 0);
  for (std::size_t i = 0; i < arena.obstacles.size(); ++i) {
    const Bounds b = bounds_of(arena.obstacles[i]);
    ObstacleGrid::Span s{grid.column_of(b.x0 - kSlackMm), grid.row_of(b.y0 - kSlackMm),
                         grid.column_of(b.x1 + kSlackMm), grid.row_of(b.y1 + kSlackMm)};
    if ((s.column1 - s.column0 + 1) * (s.row1 - s.row0 + 1) > kMostCellsPerObstacle) {
      grid.large.push_back(static_cast<uint32_t>(i));
      continue;  // its span stays empty
    }
    grid.spans[i] = s;
    for (int r = s.row0; r <= s.row1; ++r)
      for (int c = s.column0; c <= s.column1; ++c) ++counts[static_cast<std::size_t>(r) * grid.columns + c + 1];
  }
  for (std::size_t c = 0; c < cells; ++c) counts[c + 1] += counts[c];
  grid.starts = counts;
  grid.items.resize(counts[cells]);
  for (std::size_t i = 0; i < arena.obstacles.size(); ++i) {
    const ObstacleGrid::Span& s = grid.spans[i];
    for (int r = s.row0; r <= s.row1; ++r)
      for (int c = s.column0; c <= s.column1; ++c)
        grid.items[counts[static_cast<std::size_t>(r) * grid.columns + c]++] = static_cast<uint32_t>(i);
  }
  return grid;
}

}  // namespace sim
