// Blanks: everyone fills in the blank of a prompt, then everyone votes for the best answer
// (never their own), and each vote scores the answer's author.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/activity.h"
#include "apps/kind.h"
#include "apps/players.h"
#include "apps/timer.h"
#include "apps/vote.h"

namespace fz::apps {

// `blanksEntry`: an answer in the vote, with its author.
struct BlanksEntry {
  std::string Text;
  std::string Name;  // the author's name when the vote began
  int64_t ID = 0;    // the author's viewer id; never shown before the results
};

class Blanks : public Base {
 public:
  static constexpr size_t kMaxAnswer = 80;
  static constexpr std::chrono::seconds kWriteFor{60};
  static constexpr std::chrono::seconds kWaitMore{30};
  static constexpr std::chrono::seconds kVoteFor{30};
  static constexpr std::chrono::seconds kResultsFor{10};
  static constexpr std::chrono::seconds kHurryTo{5};

  // Shuffles the prompts once and starts a round.
  explicit Blanks(Room& room);

  void Joined(Room& room, const Viewer& viewer) override;
  void Left(Room& room, const Viewer& viewer) override;
  void Message(Room& room, const Viewer& viewer, const Msg& msg) override;
  void Tick(Room& room, TimePoint now) override;
  // {"phase", "prompt", "left", "mine", "answered", "board", "named"}, and from the vote on
  // "entries" and "choice".
  Json View(const Viewer& viewer) override;

 private:
  void round(Room& room);
  void startVote(Room& room);
  void count(Room& room);
  // Once every player has answered (or voted), what is left of the timer drops to 5 s.
  void hurryWhenAllDone(Room& room);

  Room& room_;  // owned by the session, which outlives the activity
  Players players_;
  std::deque<std::string_view> order_;  // the prompts still to come, then again
  std::string prompt_;
  std::string phase_ = "write";
  std::map<int64_t, std::string> answers_;  // by author
  std::vector<BlanksEntry> entries_;        // in shuffled order
  std::optional<Vote> vote_;
  Timer timer_;
};

std::unique_ptr<Activity> newBlanks(Room& room);
std::vector<Command> blanksCommands();

}  // namespace fz::apps
