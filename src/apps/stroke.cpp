/*
 * Turns a drawn line piece into its JSON form, and reads one from a guest's message, refusing
 * anything malformed and clamping points into the frame.
 */
#include "apps/stroke.h"

#include <algorithm>
#include <cmath>

namespace fz::apps {

Json toJson(const Stroke& stroke) {
  Json points = Json::array();
  for (const Point& p : stroke.Points)
    points.push_back(Json::array({p.x, p.y}));
  return Json{{"i", stroke.ID}, {"c", stroke.Color}, {"w", stroke.Width}, {"p", std::move(points)}};
}

std::optional<std::vector<Point>> readPoints(const Msg& msg) {
  const Json* list = msg.get("p");
  if (!list || !list->is_array() || list->empty() || list->size() > kMaxPiecePoints)
    return std::nullopt;
  std::vector<Point> points;
  points.reserve(list->size());
  for (const Json& pair : *list) {
    // One bad pair refuses the whole piece rather than being skipped.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number() || !pair[1].is_number())
      return std::nullopt;
    double x = pair[0].get<double>();
    double y = pair[1].get<double>();
    if (std::isnan(x) || std::isnan(y)) return std::nullopt;
    // Out-of-frame values are clamped, not refused: [1.2, -0.1] becomes (1, 0).
    points.push_back({std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)});
  }
  return points;
}

std::optional<Stroke> ReadStroke(const Msg& msg) {
  auto color = msg.Int("c", 0, int64_t(kPalette.size()) - 1);
  auto width = msg.Int("w", 0, int64_t(kPenWidths.size()) - 1);
  auto points = readPoints(msg);
  if (!color || !width || !points) return std::nullopt;
  // The bounds come from the sizes of kPalette and kPenWidths; the id and owner stay 0 for the
  // caller to set.
  return Stroke{0, int(*color), int(*width), std::move(*points), 0};
}

}  // namespace fz::apps
