/*
 * Decodes one guest message into a GuestAction, or into nothing. The "type" member picks the
 * branch, members of the wrong JSON type read as empty or absent, and each kind of request has its
 * own Throttle. "app" messages are counted per fixed window instead. All state belongs to the one
 * connection, and time comes only from the callers' `now`.
 */
#include "web/guest_inbox.h"

#include <cmath>

#include "web/guest_text.h"

namespace fz {
namespace {

std::string textMember(const Json& message, const char* name) {
  auto found = message.find(name);
  return found != message.end() && found->is_string() ? found->get<std::string>() : "";
}

bool boolMember(const Json& message, const char* name) {
  auto found = message.find(name);
  return found != message.end() && found->is_boolean() && found->get<bool>();
}

// A whole number, written either as an integer or as a real without a fraction.
std::optional<int64_t> wholeMember(const Json& message, const char* name) {
  auto found = message.find(name);
  if (found == message.end()) return std::nullopt;
  if (found->is_number_integer()) {
    // An unsigned value above INT64_MAX would wrap in get<int64_t>, so it is refused.
    if (found->is_number_unsigned() && found->get<uint64_t>() > INT64_MAX) return std::nullopt;
    return found->get<int64_t>();
  }
  if (found->is_number_float()) {
    double value = found->get<double>();
    // A real counts only when it is finite and whole, and below 9e15 where doubles still hold
    // every integer. So 3.0 gives 3, while 3.5, NaN and 1e16 give nothing.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9e15) {
      return static_cast<int64_t>(value);
    }
  }
  return std::nullopt;
}

}  // namespace

bool GuestInbox::Throttle::allow(TimePoint now, std::chrono::milliseconds every) {
  // The gap must be strictly longer than `every`. With a 300 ms throttle, a message exactly 300 ms
  // after the last allowed one is still refused. A refused message does not move `last`.
  if (last && now - *last <= every) return false;
  last = now;
  return true;
}

GuestInbox::GuestInbox(TimePoint opened) : appWindowStart_(opened) {}

GuestAction GuestInbox::receive(std::string_view text, bool named, TimePoint now) {
  // Parsing without exceptions: malformed JSON comes back discarded and is ignored like any
  // non-object.
  Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return {};
  std::string type = textMember(message, "type");

  if (type == "join") {
    std::string name = cleanName(textMember(message, "name"));
    if (name.empty()) return {};
    return guest::Join{std::move(name)};
  }
  if (type == "say") {
    std::string said = cleanChatText(textMember(message, "text"));
    // Empty text and unnamed connections are checked before the throttle, so they do not use up
    // the slot.
    if (!named || said.empty() || !say_.allow(now, kSayEvery)) return {};
    return guest::Say{std::move(said)};
  }
  if (type == "app_open" || type == "app_close") {
    if (!appControl_.allow(now, kAppControlEvery)) return {};
    return guest::AppControl{std::move(message)};
  }
  if (type == "app") {
    // The window restarts only when a message arrives after it has run out, not on a fixed clock.
    // With 60 per 1000 ms, the 61st message within a window is dropped.
    if (now - appWindowStart_ > kAppWindow) {
      appWindowStart_ = now;
      appCount_ = 0;
    }
    if (++appCount_ > kAppsPerWindow) return {};
    return guest::App{std::move(message)};
  }
  // Every "doc_" message carries a token, read as empty when it is missing.
  std::string token = textMember(message, "token");
  if (type == "doc_at") {
    std::string place = textMember(message, "at");
    bool back = boolMember(message, "back");
    // A place must start with "/" unless it asks to go back. Oversized places are refused before
    // the throttle.
    if (place.size() > kMaxPlaceBytes || (!back && !place.starts_with("/"))) return {};
    if (!docAt_.allow(now, kDocAtEvery)) return {};
    return guest::DocAt{std::move(token), std::move(place), back};
  }
  if (type == "doc_page") {
    auto page = wholeMember(message, "page");
    if (!page || !docPage_.allow(now, kDocPageEvery)) return {};
    return guest::DocPage{std::move(token), *page};
  }
  if (type == "doc_read") {
    auto page = wholeMember(message, "page");
    // A repeat of the last accepted token and page is dropped without touching the throttle.
    // lastRead_ records only reads that get through.
    if (!page || (lastRead_ && lastRead_->first == token && lastRead_->second == *page)) return {};
    if (!docRead_.allow(now, kDocReadEvery)) return {};
    lastRead_ = std::make_pair(token, *page);
    return guest::DocRead{std::move(token), *page};
  }
  if (type == "doc_pages") {
    auto pages = wholeMember(message, "pages");
    if (!pages || !docPages_.allow(now, kDocPagesEvery)) return {};
    return guest::DocPages{std::move(token), *pages};
  }
  if (type == "doc_pace") {
    auto pace = wholeMember(message, "pace");
    if (!pace || !docPace_.allow(now, kDocPaceEvery)) return {};
    return guest::DocPace{std::move(token), *pace};
  }
  return {};
}

}  // namespace fz
