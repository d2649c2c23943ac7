// The status JSON, and what the media server's description of the path "live" says.
#pragma once

#include <optional>
#include <string>

#include "util/json.h"
#include "web/http_types.h"

namespace fz {

// The media server's API target describing the path "live".
inline constexpr const char* kLivePathTarget = "/v3/paths/get/live";

// The negation of the boolean `online` of a 200 answer; false in every other case.
bool standbyFrom(const std::optional<HttpResponse>& answer);

// How many `readers` of a 200 answer have the type "webRTCSession"; 0 in every other case.
int webRtcReaders(const std::optional<HttpResponse>& answer);

// The status object: the hello members (subs, clock, schedule, doc), then standby, viewers
// and iceServers (one STUN server when `stunUrl` is not empty).
Json statusJson(const Json& hello, bool standby, int viewers, const std::string& stunUrl);

}  // namespace fz
