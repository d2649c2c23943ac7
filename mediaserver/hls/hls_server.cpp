/*
 * Serves HLS over HTTP. Each request passes CORS and method checks, has its target split into a
 * path name and a file name, and is authorized for reading that path. It is then handed to that
 * path's HlsMuxer in muxers_, which is created only when a playlist is requested on an available
 * path and reused after that. Muxers leave the map in two ways: muxerEnded posts their removal
 * when the path has no source, and a sweep every five seconds drops those idle longer than
 * hlsMuxerCloseAfter and releases their path. stop cancels the sweep, closes the listener and then
 * destroys all muxers.
 */
#include "mediaserver/hls/hls_server.h"

#include "mediaserver/core/auth.h"
#include "mediaserver/core/log.h"

#include <boost/asio/post.hpp>

namespace fz::mediaserver {

// Sweep interval, so an idle muxer may live up to this much longer than hlsMuxerCloseAfter.
constexpr auto kSweepEvery = std::chrono::seconds(5);

HlsServer::HlsServer(boost::asio::io_context& io, const ServerConfig& config, PathManager& paths)
    : io_(io),
      config_(config),
      paths_(paths),
      http_(io, "HLS", config.hlsAddress, config,
            [this](const HttpRequest& request, HttpRespond respond) {
              // Requests only arrive after listen, by which time every member is constructed,
              // including muxers_, which is declared after http_.
              handle(request, std::move(respond));
            }),
      sweepTimer_(io) {}

HlsServer::~HlsServer() {
  // Stops the sweep and the listener before members are destroyed. Calling stop again after the
  // owner already stopped repeats only harmless steps.
  stop();
}

std::string HlsServer::listen() {
  // On failure the error text is returned and no sweep timer is armed.
  if (auto error = http_.listen(); !error.empty()) return error;
  scheduleSweep();
  return "";
}

void HlsServer::stop() {
  sweepTimer_.cancel();
  http_.stop();
  // Muxers are cleared after http_ stops, so no new request can recreate one.
  muxers_.clear();
}

void HlsServer::handle(const HttpRequest& request, HttpRespond respond) {
  // Captures respond by reference, so answer must run before handle returns. Every reply through
  // it carries a wildcard CORS origin.
  auto answer = [&](http::status status, std::string body) {
    auto response = makeResponse(request, status, std::move(body));
    response.set(http::field::access_control_allow_origin, "*");
    respond(std::move(response));
  };
  auto method = request.message.method();
  // A CORS preflight gets 204 with the allowed methods and headers and never reaches
  // authorization.
  if (method == http::verb::options) {
    auto response = makeResponse(request, http::status::no_content, "");
    response.set(http::field::access_control_allow_origin, "*");
    response.set(http::field::access_control_allow_methods, "GET, OPTIONS");
    response.set(http::field::access_control_allow_headers, "Authorization, Range");
    return respond(std::move(response));
  }
  if (method != http::verb::get && method != http::verb::head) {
    return answer(http::status::method_not_allowed, "method not allowed");
  }
  // "/live/index.m3u8?cookieCheck=1&_HLS_msn=…": the path name, then the file. The guest
  // proxy adds cookieCheck=1 to the query and the Cookie header of every request it passes
  // on; such requests are served exactly like direct ones.
  std::string_view target = request.message.target();
  // Drops the query string: "/live/index.m3u8?_HLS_msn=5" becomes "/live/index.m3u8".
  target = target.substr(0, target.find('?'));
  if (target.empty() || target.front() != '/')
    return answer(http::status::bad_request, "bad request");
  target.remove_prefix(1);
  // Splits at the last slash, so "a/b/index.m3u8" gives path name "a/b" and file "index.m3u8". A
  // target such as "/index.m3u8" has no second slash and is answered 404.
  size_t slash = target.rfind('/');
  if (slash == std::string_view::npos) return answer(http::status::not_found, "not found");
  std::string pathName(target.substr(0, slash));
  std::string file(target.substr(slash + 1));
  if (!isValidPathName(pathName)) return answer(http::status::not_found, "not found");

  std::optional<Credentials> credentials;
  if (auto auth = request.message.find(http::field::authorization); auth != request.message.end()) {
    // credentials stays empty when there is no Authorization header.
    credentials = parseBasicAuthorization(auth->value());
  }
  switch (authorize(config_.authInternalUsers, "read", pathName, request.client, credentials)) {
    case AuthResult::allowed:
      break;
    // A 401 with a Basic challenge, so the client can retry with credentials.
    case AuthResult::askForCredentials: {
      auto response = makeResponse(request, http::status::unauthorized, "unauthorized");
      response.set(http::field::www_authenticate, "Basic realm=\"fizzmoot-media\"");
      return respond(std::move(response));
    }
    case AuthResult::denied:
      return answer(http::status::forbidden, "forbidden");
  }

  auto it = muxers_.find(pathName);
  if (it == muxers_.end()) {
    Path* path = paths_.find(pathName);
    if (!path || !path->available())
      return answer(http::status::not_found, "no stream is available on this path");
    // Only a playlist request creates a muxer. A segment or part request for a path without one is
    // answered 404.
    if (file != "index.m3u8" && file != "stream.m3u8")
      return answer(http::status::not_found, "not found");
    logInfo("[HLS] [muxer {}] created", pathName);
    it = muxers_
             .emplace(pathName, std::make_unique<HlsMuxer>(io_, config_, *path,
                                                           static_cast<HlsMuxer::Owner&>(*this)))
             .first;
  }
  it->second->serve(file, request, [respond](HttpResponse response) {
    response.set(http::field::access_control_allow_origin, "*");
    // Playlists are marked no-cache so players refetch them. Media files keep the headers the
    // muxer set.
    if (response[http::field::content_type].starts_with("application/vnd.apple.mpegurl")) {
      response.set(http::field::cache_control, "no-cache");
    }
    respond(std::move(response));
  });
}

void HlsServer::muxerEnded(HlsMuxer& muxer) {
  std::string name = muxer.pathName();
  // Name and pointer are copied because the muxer may be gone by the time the posted task runs.
  HlsMuxer* which = &muxer;
  // Deferred so the muxer is not destroyed inside its own call to this method.
  boost::asio::post(io_, [this, name, which] {
    auto it = muxers_.find(name);
    // Compares the pointer too. If the muxer was swept and a new one made for the same name before
    // this runs, the new one survives.
    if (it != muxers_.end() && it->second.get() == which) {
      logInfo("[HLS] [muxer {}] closed: the path has no source", name);
      muxers_.erase(it);
    }
  });
}

void HlsServer::scheduleSweep() {
  sweepTimer_.expires_after(kSweepEvery);
  sweepTimer_.async_wait([this](const boost::system::error_code& error) {
    // The operation_aborted from cancel in stop ends the cycle.
    if (error) return;
    sweep();
    scheduleSweep();
  });
}

void HlsServer::sweep() {
  auto now = std::chrono::steady_clock::now();
  for (auto it = muxers_.begin(); it != muxers_.end();) {
    if (now - it->second->lastRequest() > config_.hlsMuxerCloseAfter) {
      std::string name = it->first;
      logInfo("[HLS] [muxer {}] closed: no requests", name);
      it = muxers_.erase(it);
      // The path is released only here, for muxers closed after too long without requests.
      // muxerEnded's removal does not call release.
      paths_.release(name);
    } else {
      ++it;
    }
  }
}

}  // namespace fz::mediaserver
