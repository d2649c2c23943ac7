/*
 * Turns a guest request into what to do with it, reading nothing but the request and the borrowed
 * RouteContext. The target is split into segments, the first must match the party key, and the
 * rest goes to matchRoute, which picks a Route and the methods it accepts. A wrong method gets 405
 * with an Allow header. Static files, the page and subtitles are answered here as an HttpResponse.
 * Every other route yields a small action struct (ProxyCall, PictureFetch, ReadPost and so on)
 * that the caller carries out.
 */
#include "web/router.h"

#include <array>
#include <optional>

#include "store/pictures.h"
#include "web/feeds.h"
#include "web/guard.h"
#include "web/guest_files.h"
#include "web/json_text.h"
#include "web/pages.h"
#include "web/path_segments.h"

namespace fz {
namespace http = boost::beast::http;

namespace {

// Only these names are served under "assets/". Any other name is answered 404 before a file is
// read.
constexpr std::array<std::string_view, 6> kAssets = {
    "icon.png", "host.js", "host.css", "hls.min.js", "pdf.min.mjs", "pdf.worker.min.mjs"};

enum class Route {
  redirect,
  page,
  asset,
  activityScript,
  whepNew,
  whepSession,
  callSendNew,
  callSendSession,
  callHearNew,
  callHearSession,
  hls,
  chat,
  status,
  subs,
  pictureUpload,
  pictureFetch,
  frameGrab,
  docFile,
  officeFile,
  read,
  data,
};

// The methods a route accepts. allows and allowHeader both add HEAD wherever GET is listed, so GET
// never needs HEAD beside it here.
struct Match {
  Route route;
  std::vector<http::verb> methods;  // GET implies HEAD
};

const std::vector<http::verb> kGet = {http::verb::get};
const std::vector<http::verb> kPost = {http::verb::post};
const std::vector<http::verb> kPatchDelete = {http::verb::patch, http::verb::delete_};

// Matches the segments after the key against the route patterns.
std::optional<Match> matchRoute(const std::vector<std::string>& s) {
  size_t n = s.size();
  // No segment after the key gets a redirect to the key with a trailing slash. A single empty
  // segment, below, is the page itself.
  if (n == 0) return Match{Route::redirect, kGet};
  const std::string& first = s[0];
  // Single-segment routes are tried first, so ["whep"] opens a new playback session while ["whep",
  // id] is handled further down as a session.
  if (n == 1) {
    if (first.empty()) return Match{Route::page, kGet};
    if (first == "whep") return Match{Route::whepNew, kPost};
    if (first == "ws") return Match{Route::chat, kGet};
    if (first == "status") return Match{Route::status, kGet};
    if (first == "img") return Match{Route::pictureUpload, kPost};
    if (first == "grab") return Match{Route::frameGrab, kPost};
    if (first == "read") return Match{Route::read, kPost};
  }
  // data needs a non-empty token and at least one more segment, which may be empty.
  // ["data","t",""] matches, but ["data","t"] falls through and matches nothing.
  if (first == "data" && n >= 3 && !s[1].empty()) return Match{Route::data, kGet};
  // Any tail after "hls" matches, even ["hls",""]. The tail is handed to hlsForward as it is.
  if (first == "hls" && n >= 2) return Match{Route::hls, kGet};
  // office paths may be of any depth, but the last segment must not be empty, so a directory-like
  // path never matches.
  if (first == "office" && n >= 2 && !s[n - 1].empty()) return Match{Route::officeFile, kGet};
  if (n == 2 && !s[1].empty()) {
    if (first == "assets") return Match{Route::asset, kGet};
    if (first == "apps") return Match{Route::activityScript, kGet};
    if (first == "whep") return Match{Route::whepSession, kPatchDelete};
    if (first == "img") return Match{Route::pictureFetch, kGet};
    if (first == "doc") return Match{Route::docFile, kGet};
  }
  if (n == 3 && first == "subs" && !s[1].empty() && !s[2].empty()) {
    return Match{Route::subs, kGet};
  }
  // ["call","send","S"] is a new send session (POST), and ["call","send","S","sess"] is that
  // session (PATCH/DELETE). The secret must be non-empty, and a second segment other than send or
  // hear matches nothing.
  if ((n == 3 || n == 4) && first == "call" && !s[2].empty() && (n == 3 || !s[3].empty())) {
    if (s[1] == "send") {
      return n == 3 ? Match{Route::callSendNew, kPost}
                    : Match{Route::callSendSession, kPatchDelete};
    }
    if (s[1] == "hear") {
      return n == 3 ? Match{Route::callHearNew, kPost}
                    : Match{Route::callHearSession, kPatchDelete};
    }
  }
  return std::nullopt;
}

bool allows(const Match& match, http::verb method) {
  for (auto allowed : match.methods) {
    if (allowed == method) return true;
    if (allowed == http::verb::get && method == http::verb::head) return true;
  }
  return false;
}

// Names are sorted, so kGet gives "GET, HEAD" and kPatchDelete gives "DELETE, PATCH".
std::string allowHeader(const Match& match) {
  std::vector<std::string> names;
  for (auto method : match.methods) {
    names.emplace_back(http::to_string(method));
    if (method == http::verb::get) names.emplace_back("HEAD");
  }
  std::sort(names.begin(), names.end());
  std::string header;
  for (const auto& name : names)
    header += (header.empty() ? "" : ", ") + name;
  return header;
}

// prepare_payload sets Content-Length from the body, so the body must be in place before it runs.
HttpResponse fileResponse(std::string body, std::string_view contentType, unsigned version) {
  HttpResponse response{http::status::ok, version};
  response.set(http::field::content_type, toBeast(contentType));
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

// Anything not ending in .js, .mjs or .png is taken as CSS. Only names from kAssets reach this,
// and the only other one is host.css.
std::string_view assetType(std::string_view name) {
  if (name.ends_with(".js") || name.ends_with(".mjs")) return "text/javascript";
  if (name.ends_with(".png")) return "image/png";
  return "text/css; charset=utf-8";
}

HttpResponse assetResponse(const std::string& name, const RouteContext& context, unsigned version) {
  if (std::find(kAssets.begin(), kAssets.end(), name) == kAssets.end()) return notFound(version);
  auto content = context.files.read(name);
  // The file is looked for at the root of the guest files first, then under "assets/".
  if (!content) content = context.files.read("assets/" + name);
  if (!content) return notFound(version);
  return fileResponse(std::move(*content), assetType(name), version);
}

HttpResponse activityScriptResponse(std::string name, const RouteContext& context,
                                    unsigned version) {
  // A trailing ".js" is removed, so "lib.js" and "lib" name the same script, which is read back
  // from "apps/lib.js".
  if (name.ends_with(".js")) name.resize(name.size() - 3);
  // "lib" and "icons" are always known. Other names need the isActivityScript callback, which is
  // tested first because it may be empty.
  bool known = name == "lib" || name == "icons" ||
               (context.isActivityScript && context.isActivityScript(name));
  if (!known) return notFound(version);
  auto content = context.files.read("apps/" + name + ".js");
  if (!content) return notFound(version);
  return fileResponse(std::move(*content), "text/javascript", version);
}

// The office viewer's files, by extension; every other name is unknown.
HttpResponse officeResponse(const std::vector<std::string>& rest, const RouteContext& context,
                            unsigned version) {
  // The path is rebuilt from the segments after "office": ["office","a","b.js"] becomes
  // "office/a/b.js". Its ending alone decides whether it is served and with which type.
  std::string path = "office";
  for (size_t i = 1; i < rest.size(); ++i)
    path += "/" + rest[i];
  std::string_view type;
  if (path.ends_with(".js") || path.ends_with(".mjs")) {
    type = "text/javascript";
  } else if (path.ends_with(".css")) {
    type = "text/css; charset=utf-8";
  } else if (path.ends_with(".woff2")) {
    type = "font/woff2";
  } else if (path.ends_with(".json")) {
    type = "application/json";
  } else if (path.ends_with(".txt")) {
    type = "text/plain; charset=utf-8";
  } else {
    return notFound(version);
  }
  auto content = context.files.read(path);
  if (!content) return notFound(version);
  return fileResponse(std::move(*content), type, version);
}

HttpResponse pageResponse(const RouteContext& context, unsigned version) {
  // A full chat answers 503 with the party-full page instead of the viewer.
  if (context.chatFull) {
    HttpResponse response{http::status::service_unavailable, version};
    response.set(http::field::content_type, "text/html; charset=utf-8");
    response.body() = partyFullPage();
    response.prepare_payload();
    return response;
  }
  auto html = context.files.read("viewer.html");
  if (!html) return notFound(version);
  return fileResponse(guestPage(*html, context.key), "text/html; charset=utf-8", version);
}

HttpResponse subsResponse(const std::string& token, const std::string& id,
                          const RouteContext& context, unsigned version) {
  // No cues for this token and id gives 404. Otherwise each cue becomes one element of a JSON
  // array.
  auto cues = context.feeds.cues(token, id);
  if (!cues) return notFound(version);
  Json list = Json::array();
  for (const auto& cue : *cues)
    list.push_back(cueJson(cue));
  HttpResponse response{http::status::ok, version};
  writeJson(response, encodeJson(list));
  return response;
}

RouteAction webRtcCall(const HttpRequest& request, WebRtcFamily family, std::string_view param,
                       std::string_view session, const RouteContext& context) {
  // A refused "where" (a bad secret or voice) is answered 404, the same as an unknown route.
  auto where = webRtcWhere(family, param);
  if (!where) return notFound(request.version());
  ProxyCall call;
  call.kind = ProxyCall::Kind::webRtc;
  call.port = context.ports.webrtc;
  call.forward = webRtcForward(request, *where, session, context.ports.webrtc);
  call.where = *where;
  // Only a new playback session (POST on whep) is checked, and only when a viewer limit is set.
  // Session PATCH/DELETE and call routes never are.
  call.checkVideoFull = family == WebRtcFamily::playback && request.method() == http::verb::post &&
                        context.maxViewers > 0;
  return call;
}

}  // namespace

void writeJson(HttpResponse& response, const std::string& encoded) {
  response.set(http::field::content_type, "application/json; charset=utf-8");
  // A newline follows the JSON.
  response.body() = encoded + "\n";
  response.prepare_payload();
}

RouteAction routeRequest(const HttpRequest& request, const RouteContext& context) {
  unsigned version = request.version();
  auto segments = splitPath(toStd(request.target()));
  // A bad target, a missing key segment or a wrong key all give the same 404, so no route is
  // reachable without the key.
  if (!segments || segments->empty() || !keyMatches(segments->front(), context.key)) {
    return notFound(version);
  }
  // From here on, indices refer to the segments after the key.
  std::vector<std::string> rest(segments->begin() + 1, segments->end());
  auto match = matchRoute(rest);
  if (!match) return notFound(version);
  // 405 comes only after a route matched. Unmatched paths are 404 whatever the method.
  if (!allows(*match, request.method())) {
    HttpResponse response =
        textResponse(http::status::method_not_allowed, "Method Not Allowed\n", version);
    response.set(http::field::allow, allowHeader(*match));
    return response;
  }
  switch (match->route) {
    case Route::redirect: {
      HttpResponse response{http::status::found, version};
      response.set(http::field::location, "/" + std::string(context.key) + "/");
      response.prepare_payload();
      return response;
    }
    case Route::page:
      return pageResponse(context, version);
    case Route::asset:
      return assetResponse(rest[1], context, version);
    case Route::activityScript:
      return activityScriptResponse(rest[1], context, version);
    case Route::whepNew:
      // Playback ignores its parameter, so it is passed empty. An empty session means a new
      // session.
      return webRtcCall(request, WebRtcFamily::playback, "", "", context);
    case Route::whepSession:
      return webRtcCall(request, WebRtcFamily::playback, "", rest[1], context);
    case Route::callSendNew:
    case Route::callSendSession:
      // rest[2] is the secret or voice. rest[3] is the session, present only in the four-segment
      // form.
      return webRtcCall(request, WebRtcFamily::callSend, rest[2], rest.size() == 4 ? rest[3] : "",
                        context);
    case Route::callHearNew:
    case Route::callHearSession:
      return webRtcCall(request, WebRtcFamily::callHear, rest[2], rest.size() == 4 ? rest[3] : "",
                        context);
    case Route::hls: {
      ProxyCall call;
      call.kind = ProxyCall::Kind::hls;
      call.port = context.ports.hls;
      // The segments after "hls" become the tail of the forwarded request.
      call.forward = hlsForward(request, {rest.begin() + 1, rest.end()}, context.ports.hls);
      return call;
    }
    case Route::chat:
      // These actions carry no data; the caller does all the work.
      return ChatUpgrade{};
    case Route::status:
      return StatusCall{};
    case Route::subs:
      return subsResponse(rest[1], rest[2], context, version);
    case Route::pictureUpload:
      return PictureUpload{};
    case Route::frameGrab:
      return FrameGrab{};
    case Route::pictureFetch: {
      // Ids are asked for exactly as the pages write them: an escaped one is no id.
      std::string_view path = toStd(request.target());
      // The query is cut off before looking for '%', so only an escaped path, such as
      // ".../img/ab%63...", is refused.
      path = path.substr(0, path.find('?'));
      if (!isPictureId(rest[1]) || path.find('%') != std::string_view::npos)
        return notFound(version);
      return PictureFetch{rest[1]};
    }
    case Route::docFile:
      return DocFetch{rest[1]};
    case Route::officeFile:
      return officeResponse(rest, context, version);
    case Route::read: {
      // The file name and viewer come from the query string, not from the path.
      std::string_view query = queryOf(toStd(request.target()));
      return ReadPost{queryValue(query, "name"), queryValue(query, "app")};
    }
    case Route::data:
      return DataPage{rest[1]};
  }
  return notFound(version);
}

}  // namespace fz
