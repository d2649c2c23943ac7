/*
 * Keeps the guests' open connections in a map keyed by an increasing number, each with the name
 * the guest chose. ChatConn calls admit once accepted, act for each decoded guest message, and
 * remove when it ends. Announcements go through say, which stamps the line, keeps the last
 * kHistoryLines lines and broadcasts them. Broadcasts copy the targets under mu_ and queue outside
 * it. The feed setters forward feeds_' messages to every guest. User callbacks run with mu_
 * released.
 */
#include "web/chat.h"

#include <algorithm>
#include <set>

#include "web/chat_conn.h"
#include "web/json_text.h"

namespace fz {

Chat::Chat(int maxViewers, ChatCallbacks callbacks)
    : maxViewers_(maxViewers), callbacks_(std::move(callbacks)) {}

void Chat::handle(boost::asio::ip::tcp::socket socket, HttpRequest upgrade) {
  // The connection keeps itself alive through the shared pointers in its own handlers, so nothing
  // else holds it here.
  std::make_shared<ChatConn>(std::move(socket), *this)->start(std::move(upgrade));
}

std::optional<std::pair<int64_t, Json>> Chat::admit(const std::shared_ptr<ChatConn>& conn) {
  std::unique_lock lock(mu_);
  // The limit check and the insert happen under one lock, so two connections arriving together
  // cannot both take the last place.
  if (maxViewers_ > 0 && conns_.size() >= static_cast<size_t>(maxViewers_)) return std::nullopt;
  // Numbers start at 1 and are never reused, so a stale number can only miss in the map.
  int64_t id = ++lastId_;
  conns_[id] = Entry{conn, ""};
  Json history = Json::array();
  for (const auto& line : history_)
    history.push_back(line);
  Json hello{
      {"type", "hello"}, {"history", std::move(history)}, {"online", namesLocked()}, {"you", id}};
  // The lock is released before the feeds and the hello callback run, because a callback that
  // calls back into Chat would otherwise lock the non-recursive mu_ twice.
  lock.unlock();
  Json feeds = feeds_.hello();
  // Feed fields and then callback fields are merged into the hello. A key that appears later
  // overwrites one of the same name, so the callback's values win.
  for (auto& [name, value] : feeds.items())
    hello[name] = value;
  if (callbacks_.hello) {
    // A newly admitted connection has no name yet, hence the empty name.
    Json extra = callbacks_.hello(Viewer{id, ""});
    if (extra.is_object()) {
      for (auto& [name, value] : extra.items())
        hello[name] = value;
    }
  }
  return std::make_pair(id, std::move(hello));
}

void Chat::act(int64_t id, GuestAction action) {
  // Each alternative of the action goes to its own branch. A kind with no branch, or with an unset
  // callback, is dropped silently.
  std::visit(
      [&](auto& what) {
        using T = std::decay_t<decltype(what)>;
        if constexpr (std::is_same_v<T, guest::Join>) {
          rename(id, what.name);
        } else if constexpr (std::is_same_v<T, guest::Say>) {
          std::string name = nameOf(id);
          // Chat lines from guests who have not joined under a name are dropped.
          if (!name.empty()) say(Json{{"type", "msg"}, {"name", name}, {"text", what.text}});
        } else if constexpr (std::is_same_v<T, guest::AppControl>) {
          if (callbacks_.appControl) callbacks_.appControl(Viewer{id, nameOf(id)}, what.message);
        } else if constexpr (std::is_same_v<T, guest::App>) {
          if (callbacks_.app) callbacks_.app(Viewer{id, nameOf(id)}, what.message);
        } else if constexpr (std::is_same_v<T, guest::DocAt>) {
          if (callbacks_.docAt) callbacks_.docAt(what.token, what.place, what.back);
        } else if constexpr (std::is_same_v<T, guest::DocPage>) {
          if (callbacks_.docPage) callbacks_.docPage(nameOf(id), what.token, what.page);
        } else if constexpr (std::is_same_v<T, guest::DocRead>) {
          if (callbacks_.docRead) callbacks_.docRead(nameOf(id), what.token, what.page);
        } else if constexpr (std::is_same_v<T, guest::DocPages>) {
          if (callbacks_.docPages) callbacks_.docPages(what.token, what.pages);
        } else if constexpr (std::is_same_v<T, guest::DocPace>) {
          if (callbacks_.docPace) callbacks_.docPace(nameOf(id), what.token, what.pace);
        }
      },
      action);
}

void Chat::rename(int64_t id, const std::string& name) {
  std::string old;
  {
    std::lock_guard lock(mu_);
    auto found = conns_.find(id);
    // A connection already removed is ignored, so a late Join after remove does nothing.
    if (found == conns_.end()) return;
    old = found->second.name;
    found->second.name = name;
  }
  // Re-sending the same name gives no callback, announcement or online update.
  if (old == name) return;
  if (callbacks_.joined) callbacks_.joined(Viewer{id, name});
  // `arrived` fires only on a guest's first naming. A rename fires `joined` alone.
  if (old.empty() && callbacks_.arrived) callbacks_.arrived(name);
  // For example, a first Join gives "Ann joined", and a later rename gives "Ann is now Bo".
  std::string text = old.empty() ? name + " joined" : old + " is now " + name;
  say(Json{{"type", "system"}, {"text", text}});
  online();
}

void Chat::remove(int64_t id) {
  std::string name;
  bool nameStays = false;
  {
    std::lock_guard lock(mu_);
    auto found = conns_.find(id);
    if (found == conns_.end()) return;
    name = found->second.name;
    conns_.erase(found);
    // The name stays when another open connection shares it, for example a second tab. The name
    // has already been erased here, so only the other connections are compared.
    for (const auto& [otherId, entry] : conns_)
      nameStays = nameStays || entry.name == name;
  }
  // `left` fires for every removal, named or not, while the announcement needs a name that no
  // other connection still holds.
  if (callbacks_.left) callbacks_.left(Viewer{id, name});
  if (!name.empty() && !nameStays) {
    say(Json{{"type", "system"}, {"text", name + " left"}});
    online();
  }
}

std::string Chat::nameOf(int64_t id) const {
  std::lock_guard lock(mu_);
  auto found = conns_.find(id);
  return found == conns_.end() ? "" : found->second.name;
}

void Chat::sendAll(const Json& value) {
  // Encoded once and shared, so every connection queues the same text without copying it.
  auto encoded = std::make_shared<const std::string>(encodeJson(value));
  std::vector<std::shared_ptr<ChatConn>> targets;
  {
    std::lock_guard lock(mu_);
    targets.reserve(conns_.size());
    for (const auto& [id, entry] : conns_)
      targets.push_back(entry.conn);
  }
  // Queuing happens outside mu_, and each queue only posts to the connection's executor.
  for (const auto& conn : targets)
    conn->queue(encoded);
}

void Chat::sendTo(int64_t id, const Json& value) {
  sendEncodedTo(id, std::make_shared<const std::string>(encodeJson(value)));
}

void Chat::sendEncodedTo(int64_t id, std::shared_ptr<const std::string> encoded) {
  std::shared_ptr<ChatConn> target;
  {
    std::lock_guard lock(mu_);
    if (auto found = conns_.find(id); found != conns_.end()) target = found->second.conn;
  }
  if (target) target->queue(std::move(encoded));
}

void Chat::say(Json message) {
  // The stamp is added before storing, so the history and the live broadcast carry the same `at`.
  message["at"] = unixSecondsNow();
  {
    std::lock_guard lock(mu_);
    history_.push_back(message);
    // The oldest lines are dropped first, keeping at most kHistoryLines lines.
    while (history_.size() > kHistoryLines)
      history_.pop_front();
  }
  sendAll(message);
}

void Chat::online() {
  sendAll(Json{{"type", "online"}, {"online", names()}});
}

// The caller must hold mu_. The set both removes duplicate names and sorts them.
std::vector<std::string> Chat::namesLocked() const {
  std::set<std::string> distinct;
  for (const auto& [id, entry] : conns_) {
    if (!entry.name.empty()) distinct.insert(entry.name);
  }
  return {distinct.begin(), distinct.end()};
}

std::vector<std::string> Chat::names() const {
  std::lock_guard lock(mu_);
  return namesLocked();
}

std::vector<Viewer> Chat::viewers() const {
  std::lock_guard lock(mu_);
  std::vector<Viewer> list;
  // The map's key order makes the list sorted by connection number.
  for (const auto& [id, entry] : conns_)
    list.push_back(Viewer{id, entry.name});
  return list;
}

int Chat::count() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(conns_.size());
}

bool Chat::full() const {
  std::lock_guard lock(mu_);
  return maxViewers_ > 0 && conns_.size() >= static_cast<size_t>(maxViewers_);
}

void Chat::closeAll() {
  std::vector<std::shared_ptr<ChatConn>> targets;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, entry] : conns_)
      targets.push_back(entry.conn);
  }
  for (const auto& conn : targets)
    conn->closeAsHostLeft();
}

void Chat::setSubtitles(std::string token, std::vector<SubTrack> tracks) {
  // One subtitle change may produce several messages, which are broadcast in the order given.
  for (const auto& message : feeds_.setSubtitles(std::move(token), std::move(tracks))) {
    sendAll(message);
  }
}

void Chat::clearSubtitles() {
  for (const auto& message : feeds_.clearSubtitles())
    sendAll(message);
}

void Chat::setPosition(const std::string& token, double seconds) {
  // The feeds may decide a position change needs no message, and then nothing is sent.
  if (auto message = feeds_.setPosition(token, seconds)) sendAll(*message);
}

void Chat::setSchedule(std::vector<ScheduleRow> rows) {
  sendAll(feeds_.setSchedule(std::move(rows)));
}

void Chat::setDocument(Json doc) {
  sendAll(feeds_.setDocument(std::move(doc)));
}

// Stores only. Unlike the other setters, it broadcasts nothing.
void Chat::setPlaying(const std::string& path, const std::string& title, bool paged) {
  feeds_.setPlaying(path, title, paged);
}

void Chat::setPlaying(Playing playing) {
  feeds_.setPlaying(std::move(playing));
}

void Chat::setShowing(const std::string& path, const std::string& title) {
  feeds_.setShowing(path, title);
}

}  // namespace fz
