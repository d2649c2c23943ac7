// The eraser's geometry: which strokes an eraser path touches. Distances are in frame
// proportions (x stretched by 16/9) and in frame heights; a stroke is touched within half its
// pen's width plus an eraser radius of 12 units of a 720-unit-high frame.
#pragma once

#include <vector>

#include "apps/stroke.h"

namespace fz::apps {

inline constexpr double kEraserRadius = 12.0 / 720.0;

// How near the eraser must pass to touch a stroke of this width index.
double eraserReach(int width);

// An eraser path, ready to test strokes against.
class Eraser {
 public:
  explicit Eraser(const std::vector<Point>& path);

  // Whether the path touches the stroke: within reach of a segment of the stroke (or of its
  // single first point) lies an eraser point, or within reach of an eraser segment lies the
  // stroke's point.
  bool touches(const Stroke& stroke) const;

 private:
  std::vector<Point> points_;  // stretched to frame proportions
  double x0_, y0_, x1_, y1_;   // their bounding box
};

}  // namespace fz::apps
