/*
 * Reads the media server's JSON description of a path into a standby flag and a count of WebRTC
 * readers, and builds the status object from the hello members plus those values. Both readers go
 * through bodyJson, so a missing, non-200 or unparsable answer gives each its default.
 */
#include "web/status.h"

namespace fz {
namespace {

Json bodyJson(const std::optional<HttpResponse>& answer) {
  if (!answer || answer->result() != boost::beast::http::status::ok) return nullptr;
  // Parsing with exceptions off returns a discarded value on bad JSON; that is turned into null,
  // so callers only need to test is_object.
  Json json = Json::parse(answer->body(), nullptr, false);
  return json.is_discarded() ? Json(nullptr) : json;
}

}  // namespace

bool standbyFrom(const std::optional<HttpResponse>& answer) {
  Json json = bodyJson(answer);
  if (!json.is_object()) return false;
  auto online = json.find("online");
  return online != json.end() && online->is_boolean() && !online->get<bool>();
}

int webRtcReaders(const std::optional<HttpResponse>& answer) {
  Json json = bodyJson(answer);
  if (!json.is_object()) return 0;
  auto readers = json.find("readers");
  if (readers == json.end() || !readers->is_array()) return 0;
  int count = 0;
  for (const auto& reader : *readers) {
    // An entry that is not an object compares its own end() with itself, so it is skipped without
    // a lookup.
    auto type = reader.is_object() ? reader.find("type") : reader.end();
    if (type != reader.end() && type->is_string() && *type == "webRTCSession") ++count;
  }
  return count;
}

Json statusJson(const Json& hello, bool standby, int viewers, const std::string& stunUrl) {
  Json status = Json::object();
  for (const char* member : {"subs", "clock", "schedule", "doc"}) {
    // A member absent from hello becomes null, so the status object always carries all four keys.
    status[member] = hello.contains(member) ? hello[member] : Json(nullptr);
  }
  status["standby"] = standby;
  status["viewers"] = viewers;
  status["iceServers"] = Json::array();
  if (!stunUrl.empty()) status["iceServers"].push_back(Json{{"urls", stunUrl}});
  return status;
}

}  // namespace fz
