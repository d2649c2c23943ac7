// Stickies: notes pinned to a moment of the playing film, or to a page of the showing
// document, kept per item in the party file so that notes left at one viewing come back at the
// next. A note belongs to the chat name that stuck it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "apps/activity.h"
#include "apps/kind.h"
#include "apps/movie.h"
#include "apps/stickies/note.h"

namespace fz::apps {

class Stickies : public Base, public Keeper {
 public:
  static constexpr size_t kMaxText = 280;
  static constexpr size_t kMaxItems = 500;
  static constexpr size_t kMaxNotes = 2000;
  static constexpr double kMaxAt = 864000;
  static constexpr int64_t kMaxPage = 100000;
  static constexpr int64_t kMaxSid = int64_t{1} << 30;
  static constexpr size_t kSaidText = 80;

  // `keepLimit`: the most bytes the kept state may take; older items go to stay below it.
  explicit Stickies(Room& room, size_t keepLimit = Shelf::kMaxKeptBytes);

  void Message(Room& room, const Viewer& viewer, const Msg& msg) override;
  void Tick(Room& room, TimePoint now) override;
  Json View(const Viewer& viewer) override;

  // The items by key; items whose notes changed longest ago are left out when the whole would
  // pass the keep limit (never the playing item).
  Json Save() override;
  std::string Load(const std::string& bytes) override;

 private:
  void add(Room& room, const Viewer& viewer, const Msg& msg);
  // The sender's note of the current item named by "sid", or null.
  Sticky* own(const Viewer& viewer, const Msg& msg);
  // The item with the oldest change other than the playing one, or the end.
  std::map<std::string, Stuck>::iterator oldest();
  // Drops the item with the oldest change other than the playing one; false when none is left.
  bool dropOldest();
  void say(Room& room, const std::string& text, int64_t page);
  static int64_t secondsNow();

  size_t keepLimit_;
  std::map<std::string, Stuck> things_;  // item key -> its notes
  Playing now_;
};

std::unique_ptr<Activity> newStickies(Room& room);
std::vector<Command> stickiesCommands();

}  // namespace fz::apps
