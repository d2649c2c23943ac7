// What the chat tells its owner: the guests as `Viewer`s and the callbacks it hands their
// messages to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "util/json.h"

namespace fz {

// A guest connection as the chat and the activities see it.
struct Viewer {
  int64_t id = 0;    // the connection number, from 1, never reused while the chat lives
  std::string name;  // empty until the guest joins with a name
};

// The callbacks the chat hands guests' messages to. Every one may be left empty. They run on
// the web service's network threads, from the connection concerned, never under the chat's
// lock; they may call back into the chat (sendAll, sendTo, say, ...) but must not block for
// long, since other connections share the thread.
struct ChatCallbacks {
  // Extra members of the hello message for a new connection (its name is still empty).
  std::function<Json(const Viewer&)> hello;
  // An activity message (type "app"), passed whole.
  std::function<void(const Viewer&, const Json&)> app;
  // Open or close an activity (types "app_open" and "app_close"), passed whole.
  std::function<void(const Viewer&, const Json&)> appControl;
  // A guest moved a database document to another place.
  std::function<void(const std::string& token, const std::string& place, bool back)> docAt;
  // A guest turned the shared document.
  std::function<void(const std::string& name, const std::string& token, int64_t page)> docPage;
  // A guest reading on their own reached a page.
  std::function<void(const std::string& name, const std::string& token, int64_t page)> docRead;
  // A guest's reader counted a text document's pages.
  std::function<void(const std::string& token, int64_t pages)> docPages;
  // A guest changed the reading pace.
  std::function<void(const std::string& name, const std::string& token, int64_t pace)> docPace;
  // A connection opened (empty name), or its name changed.
  std::function<void(const Viewer&)> joined;
  // A connection closed.
  std::function<void(const Viewer&)> left;
  // A connection took its first name.
  std::function<void(const std::string& name)> arrived;
};

}  // namespace fz
