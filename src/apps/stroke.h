// One piece of a drawn line on a wall, as guests send it and pages draw it. Points are
// fractions of the video frame, x across and y down; the frame counts as 1280 by 720 units.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "apps/msg.h"
#include "util/json.h"

namespace fz::apps {

// Colour index -> colour, and width index -> line width in units of a 720-unit-high frame.
inline constexpr std::array<std::string_view, 6> kPalette = {"#ff3b30", "#ffcc00", "#34c759",
                                                             "#0a84ff", "#ffffff", "#000000"};
inline constexpr std::array<double, 3> kPenWidths = {3, 8, 20};
inline constexpr size_t kMaxPiecePoints = 64;

struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Stroke {
  int64_t ID = 0;
  int Color = 0;  // index into kPalette
  int Width = 0;  // index into kPenWidths
  std::vector<Point> Points;
  int64_t owner = 0;  // viewer id of who drew it; 0 for strokes reloaded from the party file
};

// {"i", "c", "w", "p": [[x, y], ...]}.
Json toJson(const Stroke& stroke);

// `readPoints`: "p" as 1 to 64 pairs of numbers, each clamped into 0..1; nothing for anything
// else.
std::optional<std::vector<Point>> readPoints(const Msg& msg);
// `ReadStroke`: "c" a whole number 0..5, "w" 0..2, and `readPoints`; the id is left 0.
std::optional<Stroke> ReadStroke(const Msg& msg);

}  // namespace fz::apps
