// The drawing wall under graffiti and sketch: strokes fed in small pieces as pens move, each
// guest's pen tracked apart, undo by owner, a geometric eraser, and a cap on the points held.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "apps/msg.h"
#include "apps/stroke.h"

namespace fz::apps {

class Wall {
 public:
  static constexpr int64_t kMaxPoints = 50'000;
  static constexpr int64_t kMaxPen = int64_t{1} << 30;

  // `draw`: a piece from a viewer ("n", "c", "w", "p"), continuing the viewer's open line when
  // "n" is its pen number and that line still exists, else starting a new line. Nothing when
  // the piece is malformed, has fewer than 2 points or would pass kMaxPoints.
  std::optional<Stroke> draw(int64_t viewer, const Msg& msg);
  // The ids of every line the eraser path in "p" touches, all removed.
  std::vector<int64_t> erase(const Msg& msg);
  // The id of the viewer's newest line, removed with all its pieces; empty when none.
  std::vector<int64_t> undo(int64_t viewer);
  void remove(const std::vector<int64_t>& ids);
  // Empties the wall; ids are never given again.
  void clear();
  // Appends a stroke from the party file as it is, with a fresh id when its id is 0; false
  // (and nothing appended) when it would pass kMaxPoints.
  bool restore(Stroke stroke);
  // Ids given from now on are above `id`.
  void reserveIds(int64_t id);

  const std::vector<Stroke>& lines() const { return lines_; }
  int64_t points() const { return points_; }
  int64_t next() const { return next_; }
  bool empty() const { return lines_.empty(); }
  // Every stroke as JSON, in drawing order.
  Json linesJson() const;

 private:
  std::vector<Stroke> lines_;  // in drawing order
  int64_t points_ = 0;
  int64_t next_ = 0;                                     // the last id given
  std::map<int64_t, std::pair<int64_t, int64_t>> open_;  // viewer -> (pen number, line id)
};

}  // namespace fz::apps
