// Word Grid: sixteen letter dice; for three minutes every named guest finds words by chaining
// neighbouring dice, then only the words nobody else found score, and a new grid follows.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/activity.h"
#include "apps/kind.h"
#include "apps/players.h"
#include "apps/timer.h"
#include "apps/wordgrid/grid.h"

namespace fz::apps {

class WordGrid : public Base {
 public:
  static constexpr size_t kMaxWord = 20;
  static constexpr size_t kShortest = 3;
  static constexpr std::chrono::seconds kPlayFor{180};
  static constexpr std::chrono::seconds kResultsFor{20};

  // Opens with a grid dealt.
  explicit WordGrid(Room& room);

  void Joined(Room& room, const Viewer& viewer) override;
  void Message(Room& room, const Viewer& viewer, const Msg& msg) override;
  void Tick(Room& room, TimePoint now) override;
  // {"phase", "left", "grid", "mine", "counts", "results", "board", "named"}.
  Json View(const Viewer& viewer) override;

  // Why a word is refused, in the order tested; empty when it is accepted.
  std::string judge(int64_t id, const std::string& word) const;

 private:
  void deal(Room& room);
  void endRound(Room& room);

  Room& room_;  // owned by the session, which outlives the activity
  Players players_;
  wordgrid::Grid grid_;
  std::map<int64_t, std::vector<std::string>> found_;  // accepted words, in the order found
  std::string phase_ = "play";
  Timer timer_;
  std::vector<wordgrid::Result> results_;
};

std::unique_ptr<Activity> newWordGrid(Room& room);
std::vector<Command> wordGridCommands();

}  // namespace fz::apps
