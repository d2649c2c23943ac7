/*
 * Gives an activity its room. Outgoing messages are stamped with type `"app"` and the room id
 * before going through the send callback. Viewers and time come from injected callbacks when they
 * are set.
 */
#include "apps/room.h"

namespace fz::apps {

Room::Room(int64_t id, Pcg rand, const Env& env, Send send, apps::Viewers viewers)
    : movie(env.movie),
      reel(env.reel),
      Rand(rand),
      id_(id),
      send_(std::move(send)),
      viewers_(std::move(viewers)),
      now_(env.now) {}

void Room::All(Json message) {
  // Viewer 0 addresses everyone.
  To(0, std::move(message));
}

void Room::To(int64_t viewer, Json message) {
  message["type"] = "app";
  message["id"] = id_;
  if (send_) send_(viewer, message);
}

std::vector<Viewer> Room::Viewers() const {
  return viewers_ ? viewers_() : std::vector<Viewer>{};
}

TimePoint Room::now() const {
  // Without an injected clock, the real Clock is used.
  return now_ ? now_() : Clock::now();
}

// Reading the flag clears it, so each run of `Changed` calls is reported once.
bool Room::takeChanged() {
  bool was = changed_;
  changed_ = false;
  return was;
}

}  // namespace fz::apps
