// Polls: a named guest asks a question with two to six answers, everyone votes for a minute,
// and the result stays on show and is kept in the party file.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/activity.h"
#include "apps/kind.h"

namespace fz::apps {

class Poll : public Base, public Keeper {
 public:
  static constexpr size_t kMaxQuestion = 80;
  static constexpr size_t kMaxOption = 80;
  static constexpr size_t kMaxOptions = 6;
  static constexpr size_t kMinOptions = 2;
  static constexpr std::chrono::seconds kOpenFor{60};

  explicit Poll(Room& room);

  void Message(Room& room, const Viewer& viewer, const Msg& msg) override;
  void Tick(Room& room, TimePoint now) override;
  Json View(const Viewer& viewer) override;

  // {"question", "options", "by", "counts"}, or null before any question.
  Json Save() override;
  std::string Load(const std::string& bytes) override;

 private:
  void ask(Room& room, const Viewer& viewer, const Msg& msg);
  void vote(Room& room, const Viewer& viewer, const Msg& msg);
  void close(Room& room, const Viewer& viewer);
  std::vector<int64_t> counts() const;

  Room& room_;  // owned by the session, which outlives the activity
  std::string question_;
  std::vector<std::string> options_;
  int64_t asker_ = 0;  // viewer id; 0 for a poll taken in an earlier session
  std::string askerName_;
  std::map<int64_t, size_t> ballots_;  // viewer id -> option, for a poll taken here
  std::vector<int64_t> keptCounts_;    // counts of a poll reloaded from the party file
  bool open_ = false;
  TimePoint closes_{};
};

std::unique_ptr<Activity> newPoll(Room& room);
std::vector<Command> pollCommands();

}  // namespace fz::apps
