// What serves the guests while hosting: the guest web service with its chat.
#pragma once

#include <memory>
#include <string>

#include "util/json.h"

namespace fz {

class Host;

class GuestSite {
 public:
  virtual ~GuestSite() = default;
  // Sends a message to every connected guest.
  virtual void sendAll(const Json& message) = 0;
  // Open guest connections.
  virtual int viewers() const = 0;
  // Closes every guest connection and the server (5 s limit).
  virtual void stop() = 0;
};

struct StartedSite {
  std::shared_ptr<GuestSite> site;
  std::string error;
};

// Starts the guest web service for the host, in this process.
StartedSite startWeb(Host& host);

}  // namespace fz
