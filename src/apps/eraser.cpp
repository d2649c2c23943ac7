/*
 * Decides whether an eraser path touches a stroke by comparing both in one space where x is
 * multiplied by 16/9, so a step along x counts the same as a step along y. The constructor
 * stretches the path once and records its bounding box. touches stretches each stroke segment,
 * skips segments whose grown box misses that box, and then tests eraser points against the stroke
 * segment and the stroke point against the eraser segment.
 */
#include "apps/eraser.h"

#include <algorithm>
#include <cmath>

namespace fz::apps {
namespace {

constexpr double kAspect = 16.0 / 9.0;

// Example: the point (0.9, 0.5) becomes (1.6, 0.5).
Point stretched(const Point& p) {
  return {p.x * kAspect, p.y};
}

// Squared distance from p to the segment a..b, the projection clamped to its ends.
double distance2(Point p, Point a, Point b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  double length2 = dx * dx + dy * dy;
  // A zero-length segment (a equals b, as for a stroke's first point) gives t = 0, so the distance
  // is measured to a alone.
  double t =
      length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
  double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return ex * ex + ey * ey;
}

}  // namespace

double eraserReach(int width) {
  // Half the pen's width in frame heights plus the eraser radius; width must be a valid index into
  // kPenWidths.
  return kPenWidths[size_t(width)] / 720.0 / 2.0 + kEraserRadius;
}

Eraser::Eraser(const std::vector<Point>& path)
    : x0_(INFINITY), y0_(INFINITY), x1_(-INFINITY), y1_(-INFINITY) {
  points_.reserve(path.size());
  for (const Point& p : path) {
    Point s = stretched(p);
    points_.push_back(s);
    x0_ = std::min(x0_, s.x);
    y0_ = std::min(y0_, s.y);
    x1_ = std::max(x1_, s.x);
    y1_ = std::max(y1_, s.y);
  }
}

bool Eraser::touches(const Stroke& stroke) const {
  // An empty path leaves the box at +inf..-inf, and this early return keeps it from being tested.
  if (points_.empty()) return false;
  double h = eraserReach(stroke.Width);
  double h2 = h * h;
  for (size_t k = 0; k < stroke.Points.size(); ++k) {
    Point b = stretched(stroke.Points[k]);
    Point a = k == 0 ? b : stretched(stroke.Points[k - 1]);
    // The segment's box, grown by the reach, must meet the path's box.
    if (std::max(a.x, b.x) + h < x0_ || std::min(a.x, b.x) - h > x1_ ||
        std::max(a.y, b.y) + h < y0_ || std::min(a.y, b.y) - h > y1_)
      continue;
    for (size_t j = 0; j < points_.size(); ++j) {
      const Point& u = points_[j];
      const Point& before = j == 0 ? u : points_[j - 1];
      if (distance2(u, a, b) <= h2 || distance2(b, before, u) <= h2) return true;
    }
  }
  return false;
}

}  // namespace fz::apps
