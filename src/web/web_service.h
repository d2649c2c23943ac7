// What every guest HTTP connection of one web service shares. Owned by `Web`.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "apps/app_host.h"
#include "store/pictures.h"
#include "util/logger.h"
#include "web/chat.h"
#include "web/chat_movie.h"
#include "web/grab_line.h"
#include "web/guest_files.h"
#include "web/router.h"
#include "web/shared_document.h"

namespace fz {

struct WebService {
  std::string key;
  MediaPorts ports;
  int maxViewers = 0;
  Logger log;
  std::function<bool(std::string_view)> isActivityScript;
  GuestFiles files{""};
  std::unique_ptr<Chat> chat;
  // The document shown to guests and the reading pace; its pace timer runs on the service's
  // threads, so it goes before them.
  std::unique_ptr<SharedDocument> documents;
  // The session's pictures, and the frames guests and activities grab, one at a time.
  std::unique_ptr<Pictures> pictures;
  std::function<apps::Movie::Frame()> frame;
  GrabLine grabs;
  // Answers made on threads of their own (grabs, readings, Datasette pages) still under way;
  // the service waits for them before it goes.
  std::atomic<int> asideUnderway{0};
  // The activities reach the host's state through the chat, and the chat's guests reach the
  // activities: both go before the chat.
  std::shared_ptr<ChatMovie> movie;
  std::unique_ptr<apps::AppHost> apps;
  // Requests being answered right now (idle keep-alive connections are not counted).
  std::atomic<int> busy{0};

  // A still of what is showing, in line behind the other grabs.
  apps::Movie::Frame grab() {
    if (!frame) return {"", {}, "no movie is playing"};
    return grabs.run(frame);
  }

  std::string stunUrl() const {
    std::lock_guard lock(mu);
    return stun;
  }
  void setStunUrl(std::string url) {
    std::lock_guard lock(mu);
    stun = std::move(url);
  }

 private:
  mutable std::mutex mu;
  std::string stun;  // "stun:<host>:3478" while a STUN server is in use
};

}  // namespace fz
