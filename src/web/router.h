// The routes behind the party key, as a pure function from a request to what to do with it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "web/http_types.h"
#include "web/proxy_rules.h"

namespace fz {

class Feeds;
class GuestFiles;

// The media server's local ports the routes lead to.
struct MediaPorts {
  uint16_t api = 0;
  uint16_t hls = 0;
  uint16_t webrtc = 0;
};

// What the router reads. Everything is borrowed for the duration of one call.
struct RouteContext {
  std::string_view key;
  const GuestFiles& files;
  const Feeds& feeds;
  MediaPorts ports;
  bool chatFull = false;
  int maxViewers = 0;
  // Whether a name is the script name of an activity kind (may be empty: no kinds yet).
  const std::function<bool(std::string_view)>& isActivityScript;
};

// Pass the request to the media server.
struct ProxyCall {
  enum class Kind { webRtc, hls };
  Kind kind = Kind::hls;
  HttpRequest forward;  // what to send to 127.0.0.1:port
  uint16_t port = 0;
  WebRtcTarget where;  // WebRTC only: how the answer's Location is rewritten
  // WebRTC playback only: refuse with 404 when the media server already has MaxViewers
  // WebRTC readers.
  bool checkVideoFull = false;
};

// Answer with the status JSON (the media server must be asked whether it is on standby).
struct StatusCall {};

// Hand the connection to the chat.
struct ChatUpgrade {};

// Store the request's body as a picture.
struct PictureUpload {};

// Grab a still of the movie and store it.
struct FrameGrab {};

// Answer the stored picture of this id (16 lower-case hexadecimal digits, as sent).
struct PictureFetch {
  std::string id;
};

// Answer with the shared document of this token.
struct DocFetch {
  std::string token;
};

// Turn the request's body, a guest's own document, into its reading text.
struct ReadPost {
  std::string name;  // the file's name
  std::string app;   // the viewer
};

// Ask the shared database's Datasette for a page.
struct DataPage {
  std::string token;
};

using RouteAction = std::variant<HttpResponse, ProxyCall, StatusCall, ChatUpgrade, PictureUpload,
                                 FrameGrab, PictureFetch, DocFetch, ReadPost, DataPage>;

// Applies the key guard and the routes. Answers a GET route's HEAD like its GET (the body is
// dropped when written). The fixed headers are added when the answer is written.
RouteAction routeRequest(const HttpRequest& request, const RouteContext& context);

// Content-Type and body as JSON followed by a newline.
void writeJson(HttpResponse& response, const std::string& encoded);

}  // namespace fz
