/*
 * Runs the shared graffiti wall. Guest commands add, erase, undo or clear strokes through the
 * Wall, and each change is broadcast to the whole room. begun_ marks the first line since the wall
 * was last empty. Once kDrawingTime has passed and the room has both a movie and a reel, Tick
 * photographs the wall over a grabbed frame into the reel and wipes it. by_ gathers the distinct
 * names of those who drew, and Save and Load carry strokes and names through the party file.
 */
#include "apps/graffiti/graffiti.h"

#include <algorithm>
#include <cmath>

#include "apps/graffiti/snapshot.h"
#include "apps/reel/reel.h"
#include "apps/registry.h"
#include "util/rfc3339.h"

namespace fz::apps {
namespace {

// Not every integer above 2^53 can be held exactly in a double, so a kept id beyond it is not
// applied to the stroke.
constexpr double kMaxKeptId = 9007199254740992.0;  // 2^53
constexpr size_t kMaxKeptName = 30;

// A kept stroke checked as a guest's piece is: nothing when it would not be drawn.
std::optional<Stroke> keptStroke(const Json& kept) {
  if (!kept.is_object()) return std::nullopt;
  std::optional<Stroke> stroke = ReadStroke(Msg(kept));
  // Strokes of fewer than two points are dropped.
  if (!stroke || stroke->Points.size() < 2) return std::nullopt;
  auto id = kept.find("i");
  if (id != kept.end() && id->is_number()) {
    double n = id->get<double>();
    // Only whole non-negative values are applied; for example, 3.5 or -1 leave stroke->ID as
    // ReadStroke set it.
    if (n >= 0 && n <= kMaxKeptId && n == std::trunc(n)) stroke->ID = int64_t(n);
  }
  return stroke;
}

}  // namespace

Graffiti::Graffiti(Room& room) : room_(room) {}

void Graffiti::Message(Room& room, const Viewer& viewer, const Msg& msg) {
  std::string word = msg.Kind();
  if (word == "line") {
    line(room, viewer, msg);
  } else if (word == "erase") {
    removed(room, wall_.erase(msg));
  } else if (word == "undo") {
    removed(room, wall_.undo(viewer.id));
  } else if (word == "clear") {
    clear(room, viewer);
  }
}

void Graffiti::line(Room& room, const Viewer& viewer, const Msg& msg) {
  std::optional<Stroke> stroke = wall_.draw(viewer.id, msg);
  if (!stroke) return;
  // Only the first accepted line starts the drawing clock, so later lines do not push the
  // photograph back.
  if (begun_ == TimePoint()) begun_ = room.now();
  if (!viewer.name.empty() && std::find(by_.begin(), by_.end(), viewer.name) == by_.end())
    by_.push_back(viewer.name);
  room.All(Json{{"kind", "line"}, {"line", toJson(*stroke)}});
}

void Graffiti::removed(Room& room, const std::vector<int64_t>& ids) {
  if (ids.empty()) return;
  // An erase or undo that empties the wall resets the drawing as a wipe would, so the next line
  // starts a fresh minute.
  if (wall_.empty()) {
    begun_ = TimePoint();
    by_.clear();
    grabbed_.reset();
  }
  room.All(Json{{"kind", "erase"}, {"ids", ids}});
}

void Graffiti::clear(Room& room, const Viewer& viewer) {
  if (wall_.empty()) return;
  wipe();
  room.All(Json{{"kind", "clear"}});
  if (room.movie)
    room.movie->Say((viewer.name.empty() ? "Someone" : viewer.name) + " wiped the graffiti off", 0);
}

void Graffiti::Tick(Room& room, TimePoint now) {
  if (begun_ == TimePoint() || now - begun_ < kDrawingTime || !room.movie || !room.reel) return;
  // On failure grabbed_ and begun_ stay as they are, so each later tick retries with the same
  // frame.
  if (!photograph(room)) return;  // the next tick tries again
  wipe();
  room.All(Json{{"kind", "turn"}});
  room.Changed();
}

bool Graffiti::photograph(Room& room) {
  if (!grabbed_) grabbed_ = room.movie->frame();
  Movie::Kept kept = room.movie->keep(snapshotSvg(wall_.lines(), *grabbed_), "image/svg+xml");
  if (!kept.error.empty()) return false;
  Picture picture = kept.picture;
  // The stored picture takes the grabbed frame's At and Title rather than the store's.
  picture.At = grabbed_->picture.At;
  picture.Title = grabbed_->picture.Title;
  room.reel->Add(ReelPage{std::move(picture), rfc3339Now(), by_});
  return true;
}

void Graffiti::wipe() {
  wall_.clear();
  begun_ = TimePoint();
  by_.clear();
  grabbed_.reset();
}

Json Graffiti::View(const Viewer&) {
  return Json{{"lines", wall_.linesJson()}};
}

Json Graffiti::Save() {
  return Json{{"lines", wall_.linesJson()}, {"by", by_}};
}

std::string Graffiti::Load(const std::string& bytes) {
  Json kept = Json::parse(bytes, nullptr, false);
  if (kept.is_discarded()) return "not json";
  if (!kept.is_object()) return "not a wall";
  std::vector<std::string> by;
  if (auto names = kept.find("by"); names != kept.end() && names->is_array()) {
    for (const Json& name : *names) {
      if (!name.is_string()) continue;
      std::string cleaned = cut(name.get<std::string>(), kMaxKeptName);
      if (!cleaned.empty() && std::find(by.begin(), by.end(), cleaned) == by.end())
        by.push_back(std::move(cleaned));
    }
  }
  std::vector<Stroke> strokes;
  if (auto lines = kept.find("lines"); lines != kept.end() && lines->is_array()) {
    for (const Json& line : *lines)
      if (std::optional<Stroke> stroke = keptStroke(line)) strokes.push_back(std::move(*stroke));
  }
  // Fresh ids for id-0 strokes come after every id kept, so that none is taken twice.
  int64_t highest = 0;
  for (const Stroke& stroke : strokes)
    highest = std::max(highest, stroke.ID);
  wall_ = Wall();
  // Example: kept ids 4 and 9 give highest 9, reserved before any stroke is restored.
  wall_.reserveIds(highest);
  for (Stroke& stroke : strokes)
    if (!wall_.restore(std::move(stroke))) break;
  by_ = std::move(by);
  // A non-empty loaded wall restarts its minute from now, not from when it was first drawn.
  begun_ = wall_.empty() ? TimePoint() : room_.now();
  grabbed_.reset();
  return "";
}

std::unique_ptr<Activity> newGraffiti(Room& room) {
  return std::make_unique<Graffiti>(room);
}

std::vector<Command> graffitiCommands() {
  return wallCommands("graffiti");
}

}  // namespace fz::apps
