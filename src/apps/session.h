// One open activity: its kind, its room and the running activity, with every entry into it
// serialised by the session's lock, its views sent per viewer, and its kept state saved at
// most every 2 s and once more at `Stop`.
//
// The entries (`Message`, `Joined`, `Left`, `Tick`, `Stop`) run the activity on the calling
// thread; the activity host calls them from the session's `Lane`, never from the network
// threads. `Info` may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "apps/activity.h"
#include "apps/env.h"
#include "apps/kind.h"
#include "apps/msg.h"
#include "apps/room.h"

namespace fz::apps {

class Session {
 public:
  static constexpr std::chrono::seconds kSaveEvery{2};
  static constexpr std::chrono::milliseconds kTickEvery{250};

  // Use `Start`.
  Session(const Kind& kind, int64_t id, std::string by, const Env& env, Send send,
          apps::Viewers viewers, SendText sendText = {});
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const apps::Kind& kind() const { return kind_; }
  int64_t ID() const { return id_; }
  const std::string& By() const { return by_; }

  // {"id", "name", "script", "title", "icon", "glass", "size", "by", "view"} for this viewer.
  Json Info(const Viewer& viewer);
  // With `later`, more entries are queued behind this one: the views of a changed room wait
  // for the last of them (a flood of votes rebuilds the views once, not once per vote).
  void Message(const Viewer& viewer, const Msg& msg, bool later = false);
  // Every viewer gets a fresh view afterwards (with `later`, after the last queued entry).
  void Joined(const Viewer& viewer, bool later = false);
  void Left(const Viewer& viewer);
  // The clock: calls the activity's Tick with the session's time now.
  void Tick();
  // Stops once and saves; later calls do nothing. True on the call that stopped it.
  bool Stop();
  bool stopped() const;

 private:
  friend std::shared_ptr<Session> Start(const Kind&, int64_t, std::string, const Env&, Send,
                                        apps::Viewers, SendText);
  void begin();
  // Runs one step into the activity, then sends views when the room changed and saves when
  // due. Nothing once stopped.
  void call(const std::function<void(Activity&, Room&)>& step, bool later = false);
  // Sends every viewer their view. Under the lock.
  void sendViews();
  // Writes the kept state when the activity is a keeper with a shelf and something changed.
  // Takes the lock itself; the store is written outside it.
  void save();
  TimePoint now() const;

  const apps::Kind kind_;
  const int64_t id_;
  const std::string by_;
  Env env_;
  const SendText sendText_;  // when set, views go through it, each group's encoded once

  mutable std::mutex mu_;  // guards everything below; held while the activity runs
  Room room_;
  std::unique_ptr<Activity> act_;
  Keeper* keeper_ = nullptr;      // act_ as a keeper, when it is one
  std::shared_ptr<Shelf> shelf_;  // only for keepers
  bool stopped_ = false;
  bool dirty_ = false;
  TimePoint kept_{};
  bool saveFailLogged_ = false;
  std::mutex saving_;  // one save at a time; taken before mu_, never inside it
};

// Makes the session: a room with a freshly seeded generator, the kind's activity, and, for a
// keeper with a shelf, its kept state (a state that fails to load is ignored). Runs the load
// on the calling thread. The clock is the caller's: call `Tick` every kTickEvery. Views go
// through `sendText` when given, else through `send`.
std::shared_ptr<Session> Start(const Kind& kind, int64_t id, std::string by, const Env& env,
                               Send send, apps::Viewers viewers, SendText sendText = {});

}  // namespace fz::apps
