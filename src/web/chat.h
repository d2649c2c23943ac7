// The guests' chat: their WebSocket connections, names, the last chat lines, the guest limit,
// the host's state feeds, and the callbacks that guests' other messages go to.
#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "web/chat_types.h"
#include "web/feeds.h"
#include "web/guest_inbox.h"
#include "web/http_types.h"

namespace fz {

class ChatConn;

class Chat {
 public:
  static constexpr size_t kHistoryLines = 200;

  // `maxViewers` 0 or less means no guest limit.
  Chat(int maxViewers, ChatCallbacks callbacks);
  Chat(const Chat&) = delete;
  Chat& operator=(const Chat&) = delete;

  // Serves one WebSocket connection (the request is the upgrade request; the socket belongs
  // to the web service's io_context) until it ends. Returns at once.
  void handle(boost::asio::ip::tcp::socket socket, HttpRequest upgrade);

  // Encodes once and queues to every open connection; never waits for a guest. A guest whose
  // queue is full (256 messages behind) is disconnected. Any thread.
  void sendAll(const Json& value);
  // Queues to the connection with that number, if open. Any thread.
  void sendTo(int64_t id, const Json& value);
  // The same with the message already encoded, so that one text can go to several guests.
  void sendEncodedTo(int64_t id, std::shared_ptr<const std::string> encoded);
  // Stamps `at`, remembers the line in the history (the last 200) and sends it to all.
  void say(Json message);
  // Sends {"type": "online", "online": names()} to all.
  void online();

  // The distinct non-empty names of the open connections, sorted.
  std::vector<std::string> names() const;
  // Every open connection, named or not, sorted by number.
  std::vector<Viewer> viewers() const;
  // The number of open connections.
  int count() const;
  // The guest limit is set and reached.
  bool full() const;
  // Closes every connection with 1001 "host left" (2 s for the close frame). Any thread.
  void closeAll();

  // The host's state feeds. The setters store the value and broadcast it to every guest.
  Feeds& feeds() { return feeds_; }
  void setSubtitles(std::string token, std::vector<SubTrack> tracks);
  void clearSubtitles();
  void setPosition(const std::string& token, double seconds);
  void setSchedule(std::vector<ScheduleRow> rows);
  void setDocument(Json doc);
  void setPlaying(const std::string& path, const std::string& title, bool paged);
  void setPlaying(Playing playing);
  void setShowing(const std::string& path, const std::string& title);

 private:
  friend class ChatConn;

  struct Entry {
    std::shared_ptr<ChatConn> conn;
    std::string name;
  };

  // Admits a new connection: its number and hello, or nothing when the party is full.
  std::optional<std::pair<int64_t, Json>> admit(const std::shared_ptr<ChatConn>& conn);
  // Acts on what a guest sent.
  void act(int64_t id, GuestAction action);
  void rename(int64_t id, const std::string& name);
  // The connection ended: forget it and announce who left.
  void remove(int64_t id);
  std::string nameOf(int64_t id) const;
  std::vector<std::string> namesLocked() const;

  const int maxViewers_;
  const ChatCallbacks callbacks_;
  Feeds feeds_;

  mutable std::mutex mu_;
  std::map<int64_t, Entry> conns_;
  std::deque<Json> history_;
  int64_t lastId_ = 0;
};

}  // namespace fz
