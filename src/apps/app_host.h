// The party's list of open activities: opens and closes sessions when guests ask, routes each
// guest's commands to the right session, tells every session when guests come and go, and
// gives the activity part of a guest's greeting. The web service owns one beside its chat.
//
// The handlers (`control`, `message`, `joined`, `left`, `hello`) are called from the chat's
// network threads, any number at once. They never run an activity's load, save, tick or
// command there: each session has a `Lane` that runs its entries in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/env.h"
#include "apps/lane.h"
#include "apps/room.h"
#include "apps/session.h"
#include "util/json.h"

namespace fz::apps {

// What the activity host needs of the chat. Every function must be safe from any thread and
// must never call back into the activity host or a session.
struct ChatWires {
  std::function<void(const Json&)> sendAll;
  std::function<void(int64_t id, const Json&)> sendTo;
  SendText sendTextTo;                               // may be empty: then sendTo
  std::function<void(const std::string& text)> say;  // a system line in the chat
  apps::Viewers viewers;
};

class AppHost {
 public:
  static constexpr int kMaxOpen = 8;
  // Commands that may wait for one session; more are dropped.
  static constexpr size_t kQueuedPerSession = 256;
  // Deepest command accepted: deeper ones are dropped before they are copied.
  static constexpr int kMaxDepth = 32;

  AppHost(ChatWires chat, Env env);
  // Stops every session silently (as `closeAll`).
  ~AppHost();
  AppHost(const AppHost&) = delete;
  AppHost& operator=(const AppHost&) = delete;

  // Opens a session of the kind named exactly `name`; false (nothing sent) for an unknown
  // name, a full house or a closed host. The session starts on its own lane; then every
  // guest gets its own "apps" "open" message and a named opener is announced.
  bool Open(std::string_view name, const Viewer& by);
  // Closes the session; `who` (when not empty) is announced as having closed it.
  void Close(int64_t id, const std::string& who);
  // Stops every session, in id order, and waits for their last saves. Nothing is sent or
  // announced. Later opens are refused.
  void closeAll();

  // The chat's handlers.
  void control(const Viewer& viewer, const Json& message);  // "app_open", "app_close"
  void message(const Viewer& viewer, const Json& message);  // "app"
  void joined(const Viewer& viewer);
  void left(const Viewer& viewer);
  // The greeting's members: "apps" (this viewer's Info of every open session, in id order),
  // "kinds" and "appsMax".
  Json hello(const Viewer& viewer);

  // The open sessions in id order.
  std::vector<std::shared_ptr<Session>> sessions() const;
  // Sessions open or being opened.
  int count() const;

 private:
  struct Open_ {
    std::shared_ptr<Session> session;
    std::shared_ptr<Lane> lane;
  };

  // The session named by the message's "id", when open.
  std::optional<Open_> get(const Json& message) const;
  std::vector<Open_> snapshot() const;
  std::vector<Viewer> viewers() const;
  void send(int64_t viewer, const Json& message);
  // On the new session's lane: start it, record it, tell everyone.
  void started(const Kind& kind, int64_t id, const Viewer& by, Lane* lane,
               const std::shared_ptr<std::shared_ptr<Session>>& slot);
  // Joins the lanes of closed sessions that have ended.
  void reap();

  const ChatWires chat_;
  const Env env_;

  mutable std::mutex mu_;  // guards the fields below; never held while calling out
  std::map<int64_t, Open_> open_;
  std::map<int64_t, std::shared_ptr<Lane>> opening_;  // reserved ids whose start is under way
  std::vector<std::shared_ptr<Lane>> closing_;        // lanes of closed sessions, to join
  int64_t lastId_ = 0;
  bool closed_ = false;
};

// Whether a JSON value nests at most `limit` levels of lists and objects. Iterative.
bool nestsAtMost(const Json& value, int limit);

// The "kinds" list of the greeting: {"name", "title", "icon", "min"} in registry order.
Json kindsJson();

}  // namespace fz::apps
