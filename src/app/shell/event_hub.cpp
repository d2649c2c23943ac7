/*
 * Tracks the connected event pages on the io thread. join replays the kept window-state messages
 * in the order they were first kept, then whatever owed() supplies. broadcast refreshes the kept
 * copy before sending to every page. leave and setFocus keep the atomic counters, which other
 * threads read, in step with the maps.
 */
#include "app/shell/event_hub.h"

#include "app/shell/event_session.h"

namespace fz {
namespace {

bool isKept(const std::string& event) {
  return event == "view" || event == "menu" || event == "badge";
}

}  // namespace

void EventHub::join(const std::shared_ptr<EventSession>& session) {
  sessions_[session.get()] = session;
  pages_ = int(sessions_.size());
  for (const std::string& event : keptOrder_)
    session->send(kept_[event]);
  if (owed)
    for (const EventMessage& message : owed())
      session->send(message);
}

void EventHub::leave(EventSession* session) {
  // Nothing erased means the session has already left, since both drop and close call leave. This
  // way lastLeft fires once for each time the last page goes.
  if (sessions_.erase(session) == 0) return;
  focusedSessions_.erase(session);
  focused_ = int(focusedSessions_.size());
  pages_ = int(sessions_.size());
  if (sessions_.empty() && lastLeft) lastLeft();
}

void EventHub::setFocus(EventSession* session, bool focused) {
  if (!sessions_.contains(session)) return;
  if (focused)
    focusedSessions_.insert(session);
  else
    focusedSessions_.erase(session);
  focused_ = int(focusedSessions_.size());
}

void EventHub::broadcast(const std::string& event, const EventMessage& message) {
  if (isKept(event)) {
    if (!kept_.contains(event)) keptOrder_.push_back(event);
    kept_[event] = message;
  }
  // A session that overflows closes itself and leaves, so iterate over a copy.
  auto sessions = sessions_;
  for (auto& [raw, session] : sessions)
    session->send(message);
}

void EventHub::closeAll() {
  auto sessions = sessions_;
  for (auto& [raw, session] : sessions)
    session->close();
}

}  // namespace fz
