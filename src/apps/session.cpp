/*
 * Runs one activity behind a lock. `Start` builds the session and calls `begin`, which makes the
 * activity from the kind and, for a keeper with a shelf, loads its kept state. Every entry goes
 * through `call`: it runs the step under `mu_`, sends views when the room was marked changed, and
 * saves when the state is dirty and the last save is older than kSaveEvery. `sendViews` builds one
 * view per view group and reuses it for the rest of that group. `save` takes the state under `mu_`
 * and writes to the shelf outside that lock, with `saving_` allowing one save at a time.
 */
#include "apps/session.h"

#include <unordered_map>

#include "util/json.h"

namespace fz::apps {

Session::Session(const Kind& kind, int64_t id, std::string by, const Env& env, Send send,
                 apps::Viewers viewers, SendText sendText)
    : kind_(kind),
      id_(id),
      by_(std::move(by)),
      env_(env),
      sendText_(std::move(sendText)),
      room_(id, Pcg::fresh(), env, std::move(send), std::move(viewers)) {}

std::shared_ptr<Session> Start(const Kind& kind, int64_t id, std::string by, const Env& env,
                               Send send, apps::Viewers viewers, SendText sendText) {
  auto session = std::make_shared<Session>(kind, id, std::move(by), env, std::move(send),
                                           std::move(viewers), std::move(sendText));
  session->begin();
  return session;
}

TimePoint Session::now() const {
  return env_.now ? env_.now() : Clock::now();
}

void Session::begin() {
  std::lock_guard lock(mu_);
  act_ = kind_.New(room_);
  // Null when the activity is not a Keeper; every save path checks it.
  keeper_ = dynamic_cast<Keeper*>(act_.get());
  // Counting from creation, the first timed save comes no sooner than kSaveEvery after start.
  kept_ = now();
  // `shelf_` stays empty here, and an empty `shelf_` turns `save` into a no-op.
  if (!keeper_ || !env_.shelf) return;
  shelf_ = env_.shelf;
  std::optional<std::string> bytes = shelf_->Load(kind_.Name);
  if (!bytes) return;
  if (std::string error = keeper_->Load(*bytes); !error.empty()) {
    // All or nothing: whatever the failed load touched goes with a fresh activity.
    act_ = kind_.New(room_);
    // Taken again because the old pointer pointed into the discarded activity.
    keeper_ = dynamic_cast<Keeper*>(act_.get());
    if (env_.log) env_.log("The kept " + kind_.Title + " could not be read: " + error);
  }
}

Json Session::Info(const Viewer& viewer) {
  std::lock_guard lock(mu_);
  // "view" is JSON null when the kind made no activity.
  return Json{{"id", id_},
              {"name", kind_.Name},
              {"script", kind_.Script()},
              {"title", kind_.Title},
              {"icon", kind_.Icon},
              {"glass", kind_.Glass},
              {"size", kind_.Size},
              {"by", by_},
              {"view", act_ ? act_->View(viewer) : Json()}};
}

void Session::Message(const Viewer& viewer, const Msg& msg, bool later) {
  call(
      [&](Activity& act, Room& room) {
        act.Message(room, viewer, msg);
        // Marked dirty even when the room is not marked changed, so the state is still saved after
        // a message that changes no view.
        dirty_ = true;
      },
      later);
}

void Session::Joined(const Viewer& viewer, bool later) {
  call(
      [&](Activity& act, Room& room) {
        act.Joined(room, viewer);
        // A join always refreshes the views, so the newcomer gets one.
        room.Changed();
      },
      later);
}

void Session::Left(const Viewer& viewer) {
  call([&](Activity& act, Room& room) { act.Left(room, viewer); });
}

void Session::Tick() {
  // The time is read before `call` takes the lock.
  TimePoint at = now();
  call([&](Activity& act, Room& room) { act.Tick(room, at); });
}

void Session::call(const std::function<void(Activity&, Room&)>& step, bool later) {
  bool saveDue = false;
  {
    std::lock_guard lock(mu_);
    // After `Stop`, or when no activity was made, entries do nothing.
    if (stopped_ || !act_) return;
    step(*act_, room_);
    if (room_.changed()) {
      dirty_ = true;
      // With `later` the changed mark stays set for the next entry: three queued votes sent with
      // later true, true, false rebuild the views once, after the third.
      if (!later) {
        room_.takeChanged();
        sendViews();
      }
    }
    saveDue = dirty_ && keeper_ && shelf_ && now() - kept_ > kSaveEvery;
  }
  // Run after the lock is released: `save` takes `saving_` before `mu_`, and locking `mu_` again
  // on this thread would deadlock.
  if (saveDue) save();
}

void Session::sendViews() {
  auto build = [&](const Viewer& viewer) {
    Json message{{"type", "app"}, {"id", id_}, {"kind", "view"}};
    message["view"] = act_->View(viewer);  // moved in, not copied as a list element would be
    return message;
  };
  // One view per group, built (and encoded) for its first viewer.
  if (sendText_) {
    // Keyed by the activity's view group: for viewers 5, 7 and 9 in groups 0, 0 and 9, viewer 5
    // builds and encodes, 7 gets the same shared text, and 9 builds its own.
    std::unordered_map<int64_t, std::shared_ptr<const std::string>> built;
    for (const Viewer& viewer : room_.Viewers()) {
      auto [text, fresh] = built.try_emplace(act_->ViewGroup(viewer));
      if (fresh) text->second = std::make_shared<const std::string>(encodeJson(build(viewer)));
      sendText_(viewer.id, text->second);
    }
    return;
  }
  // Without `sendText`, the room's `send` gets Json messages, still built once per group.
  const Send& send = room_.send();
  if (!send) return;
  std::unordered_map<int64_t, Json> built;
  for (const Viewer& viewer : room_.Viewers()) {
    auto [message, fresh] = built.try_emplace(act_->ViewGroup(viewer));
    if (fresh) message->second = build(viewer);
    send(viewer.id, message->second);
  }
}

bool Session::Stop() {
  {
    std::lock_guard lock(mu_);
    if (stopped_) return false;
    stopped_ = true;
  }
  // Outside `mu_` for the same lock order; it writes only when something changed.
  save();
  return true;
}

bool Session::stopped() const {
  std::lock_guard lock(mu_);
  return stopped_;
}

void Session::save() {
  // Held for the whole save, so two saves never interleave their shelf writes or the restoring of
  // `dirty_`.
  std::lock_guard saving(saving_);
  std::string bytes;
  std::string error;
  {
    std::lock_guard lock(mu_);
    if (!keeper_ || !shelf_ || !dirty_) return;
    // Cleared before the write: while `mu_` is released, an entry that changes the state marks it
    // dirty again and that change is not lost.
    dirty_ = false;
    // Set at the attempt, so a failing shelf is retried by `call` only once kSaveEvery has passed
    // again.
    kept_ = now();
    try {
      bytes = encodeJson(keeper_->Save());
    } catch (const std::exception& e) {
      error = "not json";
    }
  }
  // An empty error from `Shelf::Save` means the bytes were written.
  if (error.empty() && bytes.size() > Shelf::kMaxKeptBytes) error = "too big to keep";
  if (error.empty()) error = shelf_->Save(kind_.Name, bytes);
  bool first;
  {
    std::lock_guard lock(mu_);
    if (error.empty()) {
      // A success re-arms the log, so the next run of failures is reported again.
      saveFailLogged_ = false;
      return;
    }
    // Nothing is lost: the state stays to be written at the next chance (2 s on, or the stop).
    dirty_ = true;
    // Only the first failure in a row is logged: failing three times, succeeding, then failing
    // once more gives two log lines.
    first = !saveFailLogged_;
    saveFailLogged_ = true;
  }
  if (first && env_.log) env_.log("Could not keep " + kind_.Title + ": " + error);
}

}  // namespace fz::apps
