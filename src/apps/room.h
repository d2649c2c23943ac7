// What one session's activity sees of the party: the host's state, its random generator and
// the guests. One per session, made by `Start`; the activity keeps a reference for its life.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/env.h"
#include "apps/pcg.h"
#include "util/json.h"
#include "web/chat_types.h"

namespace fz::apps {

using Viewer = fz::Viewer;
// Delivers one message: viewer id 0 means every guest, any other id that one guest.
using Send = std::function<void(int64_t viewer, const Json& message)>;
// Delivers one message already encoded as JSON text to one guest: a text shared by several
// guests is encoded once.
using SendText = std::function<void(int64_t viewer, std::shared_ptr<const std::string> text)>;
// The guests connected now, in id order.
using Viewers = std::function<std::vector<Viewer>()>;

class Room {
 public:
  Room(int64_t id, Pcg rand, const Env& env, Send send, Viewers viewers);

  std::shared_ptr<Movie> movie;  // none when the environment has none
  std::shared_ptr<Reel> reel;    // none when the environment has none
  Pcg Rand;                      // every shuffle and draw of the activity goes through it

  int64_t id() const { return id_; }
  // Adds "type": "app" and "id" and sends the message to every guest.
  void All(Json message);
  // The same, to one guest.
  void To(int64_t viewer, Json message);
  // Every viewer's view must be sent again after the current call.
  void Changed() { changed_ = true; }
  std::vector<Viewer> Viewers() const;
  // The session's clock.
  TimePoint now() const;

  bool changed() const { return changed_; }
  // For the session: takes and clears the changed mark.
  bool takeChanged();
  const Send& send() const { return send_; }

 private:
  int64_t id_;
  Send send_;
  apps::Viewers viewers_;
  Now now_;
  bool changed_ = false;
};

}  // namespace fz::apps
