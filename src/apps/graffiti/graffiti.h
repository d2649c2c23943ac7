// Graffiti: a shared wall over the whole picture. A minute after the first line of a drawing,
// the wall is photographed with the current frame into the party's reel and wiped for the
// next one. The strokes and who drew them are kept in the party file.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/activity.h"
#include "apps/kind.h"
#include "apps/wall.h"

namespace fz::apps {

class Graffiti : public Base, public Keeper {
 public:
  static constexpr std::chrono::seconds kDrawingTime{60};

  explicit Graffiti(Room& room);

  void Message(Room& room, const Viewer& viewer, const Msg& msg) override;
  void Tick(Room& room, TimePoint now) override;
  Json View(const Viewer& viewer) override;

  // `graffitiKept`: {"lines": the strokes, "by": the names}.
  Json Save() override;
  std::string Load(const std::string& bytes) override;

 private:
  void line(Room& room, const Viewer& viewer, const Msg& msg);
  void removed(Room& room, const std::vector<int64_t>& ids);
  void clear(Room& room, const Viewer& viewer);
  // Takes the photograph; false when it could not be stored yet.
  bool photograph(Room& room);
  // Empties the wall and forgets the drawing's start, its names and its grabbed frame.
  void wipe();

  Room& room_;  // owned by the session, which outlives the activity
  Wall wall_;
  TimePoint begun_{};  // the first line since the last wipe; zero while the wall is empty
  std::vector<std::string> by_;
  // The frame grabbed for a photograph the store has not taken yet; kept until it is stored
  // or the wall is wiped, so that retries don't run the encoder again.
  std::optional<Movie::Frame> grabbed_;
};

std::unique_ptr<Activity> newGraffiti(Room& room);
std::vector<Command> graffitiCommands();

}  // namespace fz::apps
