/*
 * Holds a drawing wall's strokes as pieces in drawing order, the pieces of one line sharing an id.
 * draw appends pieces and tracks each viewer's open line in open_, while erase, undo and remove
 * drop whole lines by id and recount points_ from what is left. restore and reserveIds raise next_
 * so that fresh ids stay above those in use.
 */
#include "apps/wall.h"

#include <algorithm>
#include <set>

#include "apps/eraser.h"

namespace fz::apps {

std::optional<Stroke> Wall::draw(int64_t viewer, const Msg& msg) {
  std::optional<Stroke> stroke = ReadStroke(msg);
  // The cap counts points already held: with 49,999 held, a 2-point piece makes 50,001 and is
  // refused.
  if (!stroke || stroke->Points.size() < 2 || points_ + int64_t(stroke->Points.size()) > kMaxPoints)
    return std::nullopt;
  std::optional<int64_t> pen = msg.Int("n", 1, kMaxPen);
  auto open = open_.find(viewer);
  // A piece continues the open line only when it names the same pen and that line was not erased
  // or undone meanwhile; otherwise it gets a new id, and a pen number opens that line for later
  // pieces.
  bool continues = pen && open != open_.end() && open->second.first == *pen &&
                   std::any_of(lines_.begin(), lines_.end(),
                               [&](const Stroke& s) { return s.ID == open->second.second; });
  if (continues) {
    stroke->ID = open->second.second;
  } else {
    stroke->ID = ++next_;
    if (pen) open_[viewer] = {*pen, stroke->ID};
  }
  stroke->owner = viewer;
  points_ += int64_t(stroke->Points.size());
  lines_.push_back(*stroke);
  return stroke;
}

std::vector<int64_t> Wall::erase(const Msg& msg) {
  std::optional<std::vector<Point>> path = readPoints(msg);
  if (!path) return {};
  Eraser eraser(*path);
  std::vector<int64_t> hit;
  std::set<int64_t> marked;
  for (const Stroke& stroke : lines_) {
    // Several pieces share an id, so each id is reported once; remove then drops every piece with
    // it.
    if (marked.contains(stroke.ID) || !eraser.touches(stroke)) continue;
    marked.insert(stroke.ID);
    hit.push_back(stroke.ID);
  }
  remove(hit);
  return hit;
}

std::vector<int64_t> Wall::undo(int64_t viewer) {
  if (viewer == 0) return {};
  for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
    if (it->owner != viewer) continue;
    // The newest piece the viewer owns names the line, and removing that id takes all of the
    // line's pieces.
    std::vector<int64_t> ids = {it->ID};
    remove(ids);
    return ids;
  }
  return {};
}

void Wall::remove(const std::vector<int64_t>& ids) {
  if (ids.empty()) return;
  std::set<int64_t> gone(ids.begin(), ids.end());
  std::erase_if(lines_, [&](const Stroke& s) { return gone.contains(s.ID); });
  points_ = 0;
  for (const Stroke& s : lines_)
    points_ += int64_t(s.Points.size());
}

void Wall::clear() {
  lines_.clear();
  points_ = 0;
  open_.clear();
}

bool Wall::restore(Stroke stroke) {
  if (points_ + int64_t(stroke.Points.size()) > kMaxPoints) return false;
  if (stroke.ID == 0) stroke.ID = ++next_;
  next_ = std::max(next_, stroke.ID);
  // Restored strokes get owner 0, which undo never matches.
  stroke.owner = 0;
  points_ += int64_t(stroke.Points.size());
  lines_.push_back(std::move(stroke));
  return true;
}

void Wall::reserveIds(int64_t id) {
  next_ = std::max(next_, id);
}

Json Wall::linesJson() const {
  Json all = Json::array();
  for (const Stroke& s : lines_)
    all.push_back(toJson(s));
  return all;
}

}  // namespace fz::apps
