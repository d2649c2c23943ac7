// Sketch: draw-and-guess. Players take turns drawing a secret noun on a sheet over the video
// while the others type guesses; sooner is more points, and the artist scores for each right
// guess. Two rounds a game; nothing is kept.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "apps/activity.h"
#include "apps/kind.h"
#include "apps/lib.h"
#include "apps/wall.h"

namespace fz::apps {

class Sketch : public Base {
 public:
  static constexpr std::chrono::seconds kTurn{80};
  static constexpr std::chrono::seconds kReveal{5};
  static constexpr std::chrono::seconds kOver{15};
  static constexpr std::chrono::seconds kLobbyWait{15};
  static constexpr int kRounds = 2;
  static constexpr size_t kMaxGuess = 40;
  static constexpr size_t kFeedLines = 8;

  explicit Sketch(Room& room);

  void Left(Room& room, const Viewer& viewer) override;
  void Message(Room& room, const Viewer& viewer, const Msg& msg) override;
  void Tick(Room& room, TimePoint now) override;
  Json View(const Viewer& viewer) override;

 private:
  void start(Room& room);
  void beginTurn(Room& room);
  void reveal(Room& room);
  void guess(Room& room, const Viewer& viewer, const Msg& msg);
  void drawing(Room& room, const Viewer& viewer, const Msg& msg);
  void say(std::string line);
  bool everyoneGuessed() const;

  Room& room_;  // owned by the session, which outlives the activity
  Lobby lobby_{2, 0, kLobbyWait};
  Turns turns_;
  std::string phase_ = "lobby";  // "lobby", "draw", "reveal" or "over"
  std::string word_;
  Wall wall_;
  std::vector<int64_t> guessed_;  // right this turn, in order
  std::deque<std::string> feed_;
  Timer timer_;  // the reveal's and the game over's
};

std::unique_ptr<Activity> newSketch(Room& room);
std::vector<Command> sketchCommands();

}  // namespace fz::apps
