// How guest requests are passed to the media server and how its answers come back: the
// "where" rules of the WebRTC routes, the forwarded requests and the header filters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/http_types.h"

namespace fz {

// The three WebRTC route families.
enum class WebRtcFamily { playback, callSend, callHear };

// Where a WebRTC route leads on the media server.
struct WebRtcTarget {
  std::string pathName;     // "live", or "call-" + a voice name
  std::string routePrefix;  // the route below the key: "whep", "call/send/<secret>", ...
  std::string endpoint;     // "whep" or "whip"
};

// The "where" rule: nothing when the request is refused (a secret that gives no call name, a
// voice that is not 32 lower-case hexadecimal digits). `param` is the secret or the voice;
// it is ignored for playback.
std::optional<WebRtcTarget> webRtcWhere(WebRtcFamily family, std::string_view param);

// The request sent to the media server's WebRTC port: same method and body, target
// "/" + path name + "/" + endpoint [+ "/" + session], only Content-Type and If-Match of the
// guest's headers, and the media server's own Host.
HttpRequest webRtcForward(const HttpRequest& guest, const WebRtcTarget& where,
                          std::string_view session, uint16_t port);

// The request sent to the media server's HLS port for "hls/" + tail: the guest's query with
// cookieCheck=1, and a Cookie header that starts with "cookieCheck=1".
HttpRequest hlsForward(const HttpRequest& guest, const std::vector<std::string>& tail,
                       uint16_t port);

// The guest's query parameters with cookieCheck set to "1", encoded with keys sorted.
std::string queryWithCookieCheck(std::string_view rawQuery);

// Removes every header whose name is not in the list (compared without regard to case).
void keep(boost::beast::http::fields& headers, const std::vector<std::string_view>& names);

// A WebRTC answer's headers as the guest gets them: Content-Type, Etag, Link and
// Accept-Patch, with a Location pointed back at the guest route.
void shapeWebRtcHeaders(const boost::beast::http::fields& upstream, boost::beast::http::fields& out,
                        const WebRtcTarget& where, std::string_view key);

// An HLS answer's headers as the guest gets them: Content-Type and the rewritten cookies.
void shapeHlsHeaders(const boost::beast::http::fields& upstream, boost::beast::http::fields& out);

// "/live/whep/abc" -> "/KEY/whep/abc": the first occurrence of "/" + path name + "/" +
// endpoint is replaced by "/" + key + "/" + route prefix.
std::string rewriteLocation(std::string_view location, const WebRtcTarget& where,
                            std::string_view key);

// Drops the Secure, SameSite=None and Partitioned attributes and appends SameSite=Lax.
std::string rewriteSetCookie(std::string_view value);

}  // namespace fz
