// Anagrams: a jumbled noun for everyone; the first named guest to unscramble it scores a
// point, then the answer shows for a moment and the next word comes.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "apps/activity.h"
#include "apps/kind.h"
#include "apps/players.h"
#include "apps/timer.h"

namespace fz::apps {

class Anagram : public Base {
 public:
  static constexpr size_t kMaxGuess = 20;
  static constexpr std::chrono::seconds kGuessFor{40};
  static constexpr std::chrono::seconds kRevealFor{4};

  // Opens with a round under way.
  explicit Anagram(Room& room);

  void Joined(Room& room, const Viewer& viewer) override;
  void Message(Room& room, const Viewer& viewer, const Msg& msg) override;
  void Tick(Room& room, TimePoint now) override;
  // {"phase", "letters", "left", "winner", "answer", "board", "named"}.
  Json View(const Viewer& viewer) override;

 private:
  void newRound(Room& room);
  void reveal(Room& room, std::string winner, std::string answer);

  Room& room_;  // owned by the session, which outlives the activity
  Players players_;
  std::string word_;     // the hidden word
  std::string letters_;  // the jumble on show
  std::string phase_ = "guess";
  std::string winner_;
  std::string answer_;
  Timer timer_;
};

std::unique_ptr<Activity> newAnagram(Room& room);
std::vector<Command> anagramCommands();

}  // namespace fz::apps
