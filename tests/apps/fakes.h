// Stand-ins for what the activities reach: a chat that records what it is asked to send, a
// shelf in memory that can be told to fail, and a clock the test moves.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/app_host.h"
#include "apps/env.h"
#include "apps/movie.h"

namespace fz::apps::test {

using namespace std::chrono_literals;

// One message as the chat was asked to deliver it: to 0 (everyone) or one viewer; a system
// line is recorded with `to` -1 and {"text": ...}.
struct Sent {
  int64_t to = 0;
  Json message;
};

class FakeChat {
 public:
  ChatWires wires() {
    ChatWires wires;
    wires.sendAll = [this](const Json& message) { record(0, message); };
    wires.sendTo = [this](int64_t id, const Json& message) { record(id, message); };
    wires.say = [this](const std::string& text) { record(-1, Json{{"text", text}}); };
    wires.viewers = [this] {
      std::lock_guard lock(mu_);
      return viewers_;
    };
    return wires;
  }
  Send send() {
    return [this](int64_t id, const Json& message) { record(id, message); };
  }
  apps::Viewers viewers() {
    return [this] {
      std::lock_guard lock(mu_);
      return viewers_;
    };
  }

  void setViewers(std::vector<Viewer> viewers) {
    std::lock_guard lock(mu_);
    viewers_ = std::move(viewers);
  }
  std::vector<Sent> sent() const {
    std::lock_guard lock(mu_);
    return sent_;
  }
  void clear() {
    std::lock_guard lock(mu_);
    sent_.clear();
  }
  // The messages matching `pick`, waiting up to 5 s for at least `count` of them.
  std::vector<Sent> waitFor(size_t count, const std::function<bool(const Sent&)>& pick) {
    std::unique_lock lock(mu_);
    std::vector<Sent> found;
    changed_.wait_for(lock, 5s, [&] {
      found.clear();
      for (const Sent& s : sent_)
        if (pick(s)) found.push_back(s);
      return found.size() >= count;
    });
    return found;
  }
  std::vector<Sent> matching(const std::function<bool(const Sent&)>& pick) const {
    std::vector<Sent> found;
    for (const Sent& s : sent())
      if (pick(s)) found.push_back(s);
    return found;
  }

 private:
  void record(int64_t to, const Json& message) {
    (void)message.dump();  // what the chat does with it: it must encode
    {
      std::lock_guard lock(mu_);
      sent_.push_back(Sent{to, message});
    }
    changed_.notify_all();
  }

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::vector<Viewer> viewers_;
  std::vector<Sent> sent_;
};

// Messages of one "type" (and, for "app", one "kind").
inline std::function<bool(const Sent&)> ofType(std::string type, std::string kind = "") {
  return [type, kind](const Sent& s) {
    return s.message.value("type", "") == type &&
           (kind.empty() || s.message.value("kind", "") == kind);
  };
}
inline std::function<bool(const Sent&)> systemLine() {
  return [](const Sent& s) { return s.to == -1; };
}

class FakeShelf : public Shelf {
 public:
  std::optional<std::string> Load(const std::string& name) override {
    std::lock_guard lock(mu_);
    auto found = kept_.find(name);
    if (found == kept_.end()) return std::nullopt;
    return found->second;
  }
  std::string Save(const std::string& name, const std::string& bytes) override {
    std::lock_guard lock(mu_);
    ++attempts_;
    if (failing_) return "disk full";
    kept_[name] = bytes;
    ++writes_;
    return "";
  }
  void put(const std::string& name, const std::string& bytes) {
    std::lock_guard lock(mu_);
    kept_[name] = bytes;
  }
  void fail(bool failing) {
    std::lock_guard lock(mu_);
    failing_ = failing;
  }
  int writes() const {
    std::lock_guard lock(mu_);
    return writes_;
  }
  int attempts() const {
    std::lock_guard lock(mu_);
    return attempts_;
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::string> kept_;
  bool failing_ = false;
  int writes_ = 0;
  int attempts_ = 0;
};

// The host as activities see it: frames and stored pictures as the test arranges them, and
// the chat lines said.
class FakeMovie : public Movie {
 public:
  Frame frame() override {
    std::lock_guard lock(mu_);
    ++grabs_;
    return nextFrame_;
  }
  Kept keep(const std::string& bytes, const std::string& mediaType) override {
    std::lock_guard lock(mu_);
    ++keeps_;
    if (!keepError_.empty()) return Kept{{}, keepError_};
    kept_.push_back({mediaType, bytes});
    return Kept{Picture{"asset:" + std::string(15, '0') + std::to_string(kept_.size() % 10), 1280,
                        720, 0, ""},
                ""};
  }
  std::vector<Line> Lines() override { return {}; }
  Playing playing() override { return {}; }
  std::optional<double> Position() override { return std::nullopt; }
  void Say(const std::string& text, int64_t page) override {
    std::lock_guard lock(mu_);
    said_.push_back({text, page});
  }

  void setFrame(Frame frame) {
    std::lock_guard lock(mu_);
    nextFrame_ = std::move(frame);
  }
  void failKeeping(std::string error) {
    std::lock_guard lock(mu_);
    keepError_ = std::move(error);
  }
  int grabs() const {
    std::lock_guard lock(mu_);
    return grabs_;
  }
  int keeps() const {
    std::lock_guard lock(mu_);
    return keeps_;
  }
  // Media type and bytes of every picture kept, in order.
  std::vector<std::pair<std::string, std::string>> kept() const {
    std::lock_guard lock(mu_);
    return kept_;
  }
  std::vector<std::pair<std::string, int64_t>> said() const {
    std::lock_guard lock(mu_);
    return said_;
  }

 private:
  mutable std::mutex mu_;
  Frame nextFrame_{"", {}, "no movie is playing"};
  std::string keepError_;
  int grabs_ = 0;
  int keeps_ = 0;
  std::vector<std::pair<std::string, std::string>> kept_;
  std::vector<std::pair<std::string, int64_t>> said_;
};

// A clock that moves only when told.
class FakeClock {
 public:
  TimePoint now() const {
    std::lock_guard lock(mu_);
    return now_;
  }
  void advance(std::chrono::milliseconds by) {
    std::lock_guard lock(mu_);
    now_ += by;
  }
  Now fn() {
    return [this] { return now(); };
  }

 private:
  mutable std::mutex mu_;
  TimePoint now_{std::chrono::hours(1)};
};

}  // namespace fz::apps::test
