// The pages connected to the events WebSocket. Every event goes to each of them; the
// last data of a few events that describe the window's state ("view", "menu", "badge")
// is kept and sent again to every page that connects later.
//
// Lives on the shell's io thread: every method but active() and pages() must be called
// there.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fz {

class EventSession;
using EventMessage = std::shared_ptr<const std::string>;

class EventHub {
 public:
  // Messages owed to a page that just connected besides the kept events (the open
  // questions). Called on the io thread; must not block.
  std::function<std::vector<EventMessage>()> owed;
  // Called on the io thread when the last page has gone.
  std::function<void()> lastLeft;

  // A page connected: it gets the kept events and what it is owed.
  void join(const std::shared_ptr<EventSession>& session);
  // A page went (idempotent).
  void leave(EventSession* session);
  // A page reports whether it has the keyboard focus.
  void setFocus(EventSession* session, bool focused);

  // Sends a message to every page; keeps it when the event is one that is replayed.
  void broadcast(const std::string& event, const EventMessage& message);

  // Closes every page's socket (the shell is stopping).
  void closeAll();

  // Any thread: whether some page has the focus; how many pages are connected.
  bool active() const { return focused_ > 0; }
  int pages() const { return pages_; }

 private:
  std::map<EventSession*, std::shared_ptr<EventSession>> sessions_;
  std::set<EventSession*> focusedSessions_;
  std::map<std::string, EventMessage> kept_;
  std::vector<std::string> keptOrder_;
  std::atomic<int> focused_{0};
  std::atomic<int> pages_{0};
};

}  // namespace fz
