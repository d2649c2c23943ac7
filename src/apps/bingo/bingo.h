// Bingo: every guest gets a 5 by 5 card of words. With enough subtitle words the cards come
// from the lines still to be spoken and words are marked as the film reaches them; otherwise
// the cards come from the nouns and a word is called every 8 s. A full row, column or
// diagonal wins; new cards follow 20 s after every card has won or every word was called.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/activity.h"
#include "apps/bingo/card.h"
#include "apps/kind.h"
#include "apps/timer.h"

namespace fz::apps {

class Bingo : public Base {
 public:
  static constexpr std::chrono::seconds kCallEvery{8};
  static constexpr std::chrono::seconds kAgainAfter{20};
  static constexpr double kLongestStep = 10;  // seconds of film; more is a jump
  static constexpr size_t kRecent = 6;

  // Deals at once.
  explicit Bingo(Room& room);

  void Joined(Room& room, const Viewer& viewer) override;
  void Message(Room& room, const Viewer& viewer, const Msg& msg) override;
  void Tick(Room& room, TimePoint now) override;
  // {"movie", "recent", "winners", "next", "again"}, and with a card "card", "marked", "won".
  Json View(const Viewer& viewer) override;

 private:
  // One pool word as it is spoken: when its line starts and which pool word it is.
  struct Spoken {
    float start = 0;  // seconds; a float keeps a two-hour film's lines within 1 ms
    uint32_t word = 0;
  };

  void deal(Room& room);
  void giveCard(Room& room, int64_t id);
  // The words spoken in lines that start after `heard_` and at or before `position`.
  void listen(double position, std::vector<std::string_view>& candidates) const;
  void checkWinners(Room& room);
  // The word's index in the pool, or -1.
  int64_t poolIndex(std::string_view word) const;

  Room& room_;  // owned by the session, which outlives the activity
  std::vector<std::string> pool_;
  std::vector<uint32_t> byWord_;  // pool_'s indices in the words' order, to look words up
  bool fromMovie_ = false;
  std::vector<Spoken> spoken_;  // the pool words of every line, by start
  double heard_ = -1;
  bingo::Said said_;
  std::vector<std::string> recent_;  // newest first
  std::map<int64_t, bingo::Card> cards_;
  std::vector<std::string> winners_;
  Timer call_;
  std::string playing_;
  Timer again_;
};

std::unique_ptr<Activity> newBingo(Room& room);
std::vector<Command> bingoCommands();

}  // namespace fz::apps
