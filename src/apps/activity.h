// The shape of every activity: calls in (a guest joined, left or sent a command; the clock
// ticked) and a view per viewer out. An activity runs only under its session's lock, so it
// needs no locking of its own.
#pragma once

#include <string>

#include "apps/msg.h"
#include "apps/room.h"
#include "util/json.h"

namespace fz::apps {

class Activity {
 public:
  virtual ~Activity() = default;
  // A guest connected, or gave or changed their name.
  virtual void Joined(Room& room, const Viewer& viewer) = 0;
  // A guest disconnected.
  virtual void Left(Room& room, const Viewer& viewer) = 0;
  // A guest's page sent a command to this session.
  virtual void Message(Room& room, const Viewer& viewer, const Msg& msg) = 0;
  // The session's clock, four times a second.
  virtual void Tick(Room& room, TimePoint now) = 0;
  // What this viewer's page should show now.
  virtual Json View(const Viewer& viewer) = 0;
  // Viewers given the same group are shown the same view, built once per change (the watchers
  // of a game, say). The default, each viewer's own id, gives every viewer a view of their own.
  // Shared groups take negative numbers, so they never meet a viewer's id.
  virtual int64_t ViewGroup(const Viewer& viewer) { return viewer.id; }
};

// The usual base: joins, departures and ticks do nothing.
class Base : public Activity {
 public:
  void Joined(Room&, const Viewer&) override {}
  void Left(Room&, const Viewer&) override {}
  void Tick(Room&, TimePoint) override {}
};

// An activity whose state is kept in the party file under its kind's name.
class Keeper {
 public:
  virtual ~Keeper() = default;
  // Takes in a state saved earlier: all or nothing. An error text, empty on success.
  virtual std::string Load(const std::string& bytes) = 0;
  // The state to keep, encoded as JSON by the session.
  virtual Json Save() = 0;
};

}  // namespace fz::apps
