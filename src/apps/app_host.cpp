/*
 * Keeps the party's activity sessions in id-keyed maps under one mutex and hands all work for a
 * session to that session's Lane. Open reserves an id in opening_; started, running on the new
 * lane, moves the session to open_ and tells the guests. Close moves its lane to closing_ for reap
 * to join later, and closeAll stops everything in id order. The mutex guards only the maps:
 * snapshot and get copy entries out, so posting, stopping and announcing happen with it released.
 */
#include "apps/app_host.h"

#include <cmath>
#include <utility>

#include "apps/registry.h"

namespace fz::apps {
namespace {

// Longest kind name worth looking up.
constexpr size_t kMaxKindName = 64;

std::string textOf(const Json& message, const char* key) {
  auto found = message.find(key);
  return found != message.end() && found->is_string() ? found->get<std::string>() : "";
}

// The session id a message names: a number, truncated; anything else is 0, which no session
// has. Reals too large for an integer count as 0 rather than overflow.
int64_t sessionId(const Json& message) {
  auto found = message.find("id");
  if (found == message.end()) return 0;
  if (found->is_number_unsigned()) {
    uint64_t value = found->get<uint64_t>();
    // Unsigned values above INT64_MAX read as 0 rather than wrapping to a negative id.
    return value > static_cast<uint64_t>(INT64_MAX) ? 0 : static_cast<int64_t>(value);
  }
  if (found->is_number_integer()) return found->get<int64_t>();
  if (found->is_number_float()) {
    double value = found->get<double>();
    // 9e15 stays below 2^53, so every double kept here holds its whole part exactly; 3.9 gives 3
    // and -2.5 gives -2.
    if (!std::isfinite(value) || std::fabs(value) >= 9e15) return 0;
    return static_cast<int64_t>(std::trunc(value));
  }
  return 0;
}

}  // namespace

bool nestsAtMost(const Json& value, int limit) {
  // An explicit stack stands in for recursion, and only lists and objects are pushed. With limit
  // 1, {"a":1} passes but {"a":[1]} fails, because the inner list sits at depth 1.
  std::vector<std::pair<const Json*, int>> stack{{&value, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node->is_structured()) continue;
    if (depth >= limit) return false;
    for (const Json& child : *node) {
      if (child.is_structured()) stack.emplace_back(&child, depth + 1);
    }
  }
  return true;
}

Json kindsJson() {
  Json list = Json::array();
  for (const Kind& kind : kinds()) {
    list.push_back(
        Json{{"name", kind.Name}, {"title", kind.Title}, {"icon", kind.Icon}, {"min", kind.Min}});
  }
  return list;
}

AppHost::AppHost(ChatWires chat, Env env) : chat_(std::move(chat)), env_(std::move(env)) {}

AppHost::~AppHost() {
  closeAll();
}

// Viewer 0 means everyone; either wire may be empty, and then nothing is sent.
void AppHost::send(int64_t viewer, const Json& message) {
  if (viewer == 0) {
    if (chat_.sendAll) chat_.sendAll(message);
  } else if (chat_.sendTo) {
    chat_.sendTo(viewer, message);
  }
}

std::vector<Viewer> AppHost::viewers() const {
  return chat_.viewers ? chat_.viewers() : std::vector<Viewer>{};
}

bool AppHost::Open(std::string_view name, const Viewer& by) {
  const Kind* kind = findKind(name);
  if (!kind) return false;
  // The slot is filled later by started on the lane, so the tick closure checks it and does
  // nothing until then.
  auto slot = std::make_shared<std::shared_ptr<Session>>();
  std::shared_ptr<Lane> lane;
  int64_t id;
  {
    std::lock_guard lock(mu_);
    // Sessions still starting count too, so that racing opens cannot pass the limit.
    if (closed_ || open_.size() + opening_.size() >= kMaxOpen) return false;
    // Ids start at 1 and only grow, so 0, which sessionId gives for bad input, never names a
    // session.
    id = ++lastId_;
    // The tick runs on the lane, like the start that fills the slot.
    lane = std::make_shared<Lane>(kQueuedPerSession, Session::kTickEvery, [slot] {
      if (*slot) (*slot)->Tick();
    });
    opening_[id] = lane;
  }
  lane->post([this, kind, id, by, lane = lane.get(), slot] { started(*kind, id, by, lane, slot); },
             true);
  return true;
}

void AppHost::started(const Kind& kind, int64_t id, const Viewer& by, Lane* lane,
                      const std::shared_ptr<std::shared_ptr<Session>>& slot) {
  std::shared_ptr<Session> session = Start(
      kind, id, by.name, env_,
      [this](int64_t viewer, const Json& message) { send(viewer, message); }, chat_.viewers,
      chat_.sendTextTo);
  *slot = session;
  bool ending;
  {
    std::lock_guard lock(mu_);
    auto reserved = opening_.find(id);
    ending = closed_;
    if (!ending && reserved != opening_.end()) open_[id] = Open_{session, reserved->second};
    if (reserved != opening_.end()) opening_.erase(reserved);
  }
  if (ending) {  // the party ended while it started
    session->Stop();
    lane->finish();
    return;
  }
  // Each guest gets an open message of their own, because Info is built per viewer.
  for (const Viewer& viewer : viewers()) {
    if (chat_.sendTo) {
      chat_.sendTo(viewer.id,
                   Json{{"type", "apps"}, {"op", "open"}, {"app", session->Info(viewer)}});
    }
  }
  if (!by.name.empty() && chat_.say) chat_.say(by.name + " opened " + kind.Title);
}

void AppHost::Close(int64_t id, const std::string& who) {
  Open_ entry;
  {
    std::lock_guard lock(mu_);
    auto found = open_.find(id);
    if (found == open_.end()) return;
    entry = std::move(found->second);
    open_.erase(found);
    // The lane is kept in closing_ so that a later reap or closeAll can join it; Close itself does
    // not wait for it.
    closing_.push_back(entry.lane);
  }
  std::string title = entry.session->kind().Title;
  auto stop = [this, session = entry.session, id, who, title] {
    // Nothing is sent or announced when Stop returns false.
    if (!session->Stop()) return;
    send(0, Json{{"type", "apps"}, {"op", "close"}, {"id", id}});
    if (!who.empty() && chat_.say) chat_.say(who + " closed " + title);
  };
  // When the lane refuses the entry, the stop runs here on the caller's thread instead.
  if (!entry.lane->post(stop, true)) stop();
  entry.lane->finish();
  reap();
}

void AppHost::reap() {
  std::vector<std::shared_ptr<Lane>> ended;
  {
    std::lock_guard lock(mu_);
    // Only lanes that report ended are joined, and only after the lock is released.
    std::erase_if(closing_, [&](const std::shared_ptr<Lane>& lane) {
      if (!lane->ended()) return false;
      ended.push_back(lane);
      return true;
    });
  }
  for (auto& lane : ended)
    lane->join();
}

void AppHost::closeAll() {
  std::vector<Open_> sessions;
  std::vector<std::shared_ptr<Lane>> others;
  {
    std::lock_guard lock(mu_);
    // Setting closed_ first makes Open refuse, and makes any start still under way stop its own
    // session.
    closed_ = true;
    for (auto& [id, entry] : open_)
      sessions.push_back(std::move(entry));
    open_.clear();
    for (auto& [id, lane] : opening_)
      others.push_back(lane);
    for (auto& lane : closing_)
      others.push_back(lane);
    closing_.clear();
  }
  for (Open_& entry : sessions) {  // in id order, each saved before the next
    auto session = entry.session;
    if (!entry.lane->post([session] { session->Stop(); }, true)) session->Stop();
    entry.lane->finish();
    entry.lane->join();
  }
  for (auto& lane : others) {
    lane->finish();
    lane->join();
  }
}

std::optional<AppHost::Open_> AppHost::get(const Json& message) const {
  int64_t id = sessionId(message);
  std::lock_guard lock(mu_);
  auto found = open_.find(id);
  if (found == open_.end()) return std::nullopt;
  // The entry is copied, so its session and lane stay alive after the lock is released.
  return found->second;
}

void AppHost::control(const Viewer& viewer, const Json& message) {
  if (!message.is_object()) return;
  std::string type = textOf(message, "type");
  if (type == "app_open") {
    std::string name = textOf(message, "name");
    // Names longer than kMaxKindName are ignored before any lookup.
    if (name.size() <= kMaxKindName) Open(name, viewer);
  } else if (type == "app_close") {
    if (auto found = get(message)) {
      Close(found->session->ID(), viewer.name.empty() ? "Someone" : viewer.name);
    }
  }
}

void AppHost::message(const Viewer& viewer, const Json& message) {
  // Checked before anything copies it: a deep value would exhaust the stack.
  if (!message.is_object() || !nestsAtMost(message, kMaxDepth)) return;
  auto found = get(message);
  if (!found) return;
  Lane* lane = found->lane.get();
  found->lane->post([session = found->session, viewer, msg = Msg(message), lane] {
    // Besides the command, the session learns whether its lane still has entries pending.
    session->Message(viewer, msg, lane->pending() > 0);
  });
}

void AppHost::joined(const Viewer& viewer) {
  // snapshot copies the entries under the lock, so posting happens without mu_ held.
  for (const Open_& entry : snapshot()) {
    Lane* lane = entry.lane.get();
    entry.lane->post(
        [session = entry.session, viewer, lane] { session->Joined(viewer, lane->pending() > 0); },
        true);
  }
}

void AppHost::left(const Viewer& viewer) {
  for (const Open_& entry : snapshot()) {
    entry.lane->post([session = entry.session, viewer] { session->Left(viewer); }, true);
  }
}

Json AppHost::hello(const Viewer& viewer) {
  Json apps = Json::array();
  for (const auto& session : sessions())
    apps.push_back(session->Info(viewer));
  return Json{{"apps", std::move(apps)}, {"kinds", kindsJson()}, {"appsMax", kMaxOpen}};
}

std::vector<AppHost::Open_> AppHost::snapshot() const {
  std::lock_guard lock(mu_);
  std::vector<Open_> list;
  for (const auto& [id, entry] : open_)
    list.push_back(entry);
  return list;
}

std::vector<std::shared_ptr<Session>> AppHost::sessions() const {
  std::vector<std::shared_ptr<Session>> list;
  for (const Open_& entry : snapshot())
    list.push_back(entry.session);
  return list;
}

int AppHost::count() const {
  std::lock_guard lock(mu_);
  // Starting sessions count too, matching the kMaxOpen check in Open.
  return static_cast<int>(open_.size() + opening_.size());
}

}  // namespace fz::apps
