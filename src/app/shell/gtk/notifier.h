// Desktop notifications through GNotification. Whether a notification service is
// there is found out once, on the first notification; without one, notifications stay
// quiet for the rest of the run. Main thread only.
#pragma once

#include <string>

#include "util/logger.h"

typedef struct _GApplication GApplication;

namespace fz {

class Notifier {
 public:
  explicit Notifier(Logger log) : log_(std::move(log)) {}

  void send(GApplication* app, const std::string& title, const std::string& text);

 private:
  bool serviceFound(GApplication* app);

  Logger log_;
  bool asked_ = false;
  bool available_ = false;
};

}  // namespace fz
