/*
 * Answers the HTTP control API. Each request is checked against the internal users for the api
 * action, then routed on its method and on its path with the query removed. Paths are read from
 * the PathManager and described as JSON, with times as UTC text with microseconds. The global
 * config is the only state changed: a patch is checked field by field on a copy and replaces the
 * live config only if every field passes, after which the log level is applied. Every failure
 * answers with the same JSON error shape.
 */
#include "mediaserver/api/api_handler.h"

#include "mediaserver/core/auth.h"
#include "mediaserver/core/log.h"
#include "util/json.h"

#include <ctime>

namespace fz::mediaserver {
namespace {

// The body is the compact JSON dump, labelled as UTF-8 JSON.
HttpResponse jsonResponse(const HttpRequest& request, http::status status, const Json& body) {
  return makeResponse(request, status, body.dump(), "application/json; charset=utf-8");
}

// Every error body has the form {"status":"error","error":text}.
HttpResponse errorResponse(const HttpRequest& request, http::status status, std::string text) {
  return jsonResponse(request, status, Json{{"status", "error"}, {"error", std::move(text)}});
}

// An absent time becomes JSON null rather than a text. Otherwise whole seconds go through gmtime_r
// and strftime, and the fraction is added as six zero-padded digits: a count ending in 123
// microseconds gives ".000123Z".
Json timeText(std::chrono::system_clock::time_point when, bool present) {
  if (!present) return nullptr;
  auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return fmt::format("{}.{:06d}Z", text, micros % 1000000);
}

// source is null when nothing publishes, and tracks stay empty until the path is available. ready
// and available both come from available() and share one timestamp, and bytesSent is always 0.
Json describePath(const Path& path) {
  Json source = nullptr;
  if (const PathPublisher* publisher = path.publisher()) {
    source = Json{{"type", publisher->sourceType()}, {"id", publisher->sourceId()}};
  }
  Json tracks = Json::array();
  if (path.available()) {
    if (path.description().hasVideo) tracks.push_back("H264");
    if (path.description().hasAudio) tracks.push_back("Opus");
  }
  Json readers = Json::array();
  for (const PathReader* reader : path.readers()) {
    readers.push_back(Json{{"type", reader->readerType()}, {"id", reader->readerId()}});
  }
  return Json{{"name", path.name()},
              {"confName", path.config().name},
              {"source", source},
              {"ready", path.available()},
              {"readyTime", timeText(path.availableSince(), path.available())},
              {"available", path.available()},
              {"availableTime", timeText(path.availableSince(), path.available())},
              {"online", path.online()},
              {"onlineTime", timeText(path.onlineSince(), path.online())},
              {"tracks", tracks},
              {"bytesReceived", path.bytesReceived()},
              {"bytesSent", 0},
              {"readers", readers}};
}

Json iceServersJson(const std::vector<IceServer>& servers) {
  Json list = Json::array();
  for (const auto& server : servers) {
    list.push_back(Json{{"url", server.url},
                        {"username", server.username},
                        {"password", server.password},
                        {"clientOnly", server.clientOnly}});
  }
  return list;
}

// Values outside the four named levels fall back to info.
std::string logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::error:
      return "error";
    case LogLevel::warn:
      return "warn";
    case LogLevel::info:
      return "info";
    case LogLevel::debug:
      return "debug";
  }
  return "info";
}

Json globalConfig(const ServerConfig& c) {
  return Json{{"logLevel", logLevelName(c.logLevel)},
              {"api", c.api},
              {"apiAddress", c.apiAddress.text()},
              {"rtsp", c.rtsp},
              {"rtspAddress", c.rtspAddress.text()},
              {"rtspTransports", c.rtspTransports},
              {"hls", c.hls},
              {"hlsAddress", c.hlsAddress.text()},
              {"hlsVariant", c.hlsVariant},
              {"webrtc", c.webrtc},
              {"webrtcAddress", c.webrtcAddress.text()},
              {"webrtcAdditionalHosts", c.webrtcAdditionalHosts},
              {"webrtcICEServers2", iceServersJson(c.webrtcICEServers2)}};
}

// Reads the patch into a copy first, so that a bad request changes nothing.
std::string applyGlobalPatch(const Json& patch, ServerConfig& config) {
  // A non-object is rejected before anything is copied.
  if (!patch.is_object()) return "the body is not a JSON object";
  ServerConfig next = config;
  for (const auto& [key, value] : patch.items()) {
    if (key == "webrtcICEServers2") {
      // null clears the list; an array replaces it whole and is never merged with the current
      // servers.
      if (value.is_null()) {
        next.webrtcICEServers2.clear();
        continue;
      }
      if (!value.is_array()) return "webrtcICEServers2 must be an array";
      std::vector<IceServer> servers;
      for (const auto& item : value) {
        if (!item.is_object()) return "an ICE server must be an object";
        IceServer server;
        // clientOnly must be a boolean and every other field a string; any other field name
        // rejects the whole patch.
        for (const auto& [field, fieldValue] : item.items()) {
          if (field == "clientOnly") {
            if (!fieldValue.is_boolean()) return "clientOnly must be true or false";
            server.clientOnly = fieldValue.get<bool>();
            continue;
          }
          if (!fieldValue.is_string()) return fmt::format("{} must be a string", field);
          if (field == "url") {
            server.url = fieldValue.get<std::string>();
          } else if (field == "username") {
            server.username = fieldValue.get<std::string>();
          } else if (field == "password") {
            server.password = fieldValue.get<std::string>();
          } else {
            return fmt::format("json: unknown field \"{}\"", field);
          }
        }
        // Three prefixes are checked, because turns: does not begin with turn:. A server without a
        // url has an empty one and is rejected here.
        bool knownScheme = server.url.rfind("stun:", 0) == 0 || server.url.rfind("turn:", 0) == 0 ||
                           server.url.rfind("turns:", 0) == 0;
        if (!knownScheme) return fmt::format("invalid ICE server URL '{}'", server.url);
        servers.push_back(std::move(server));
      }
      next.webrtcICEServers2 = std::move(servers);
    } else if (key == "logLevel") {
      // A non-string value and an unknown level name both become nullopt and get the same error.
      auto level = value.is_string() ? parseLogLevel(value.get<std::string>()) : std::nullopt;
      if (!level) return "logLevel must be error, warn, info or debug";
      next.logLevel = *level;
    } else {
      return fmt::format("json: unknown field \"{}\"", key);
    }
  }
  // Reached only when every key passed, so a rejected patch leaves the live config untouched.
  config = std::move(next);
  setLogLevel(config.logLevel);
  return "";
}

}  // namespace

HttpResponse answerApi(const HttpRequest& request, ServerConfig& config, const PathManager& paths) {
  std::string_view target = request.message.target();
  // The query is dropped before matching: /v3/paths/list?x=1 routes as /v3/paths/list.
  target = target.substr(0, target.find('?'));
  std::optional<Credentials> credentials;
  if (auto auth = request.message.find(http::field::authorization); auth != request.message.end()) {
    credentials = parseBasicAuthorization(auth->value());
  }
  // askForCredentials answers 401 with a Basic challenge so that a client can retry with a login;
  // denied answers 403 with no challenge.
  switch (authorize(config.authInternalUsers, "api", "", request.client, credentials)) {
    case AuthResult::allowed:
      break;
    case AuthResult::askForCredentials: {
      auto response = errorResponse(request, http::status::unauthorized, "authentication error");
      response.set(http::field::www_authenticate, "Basic realm=\"fizzmoot-media\"");
      return response;
    }
    case AuthResult::denied:
      return errorResponse(request, http::status::forbidden, "authentication error");
  }

  auto method = request.message.method();
  constexpr std::string_view getPath = "/v3/paths/get/";
  // A prefix match: everything after the prefix, slashes included, is the path name, and an empty
  // rest looks up the empty name.
  if (method == http::verb::get && target.substr(0, getPath.size()) == getPath) {
    std::string name(target.substr(getPath.size()));
    auto it = paths.paths().find(name);
    if (it == paths.paths().end())
      return errorResponse(request, http::status::not_found, "path not found");
    return jsonResponse(request, http::status::ok, describePath(*it->second));
  }
  if (method == http::verb::get && target == "/v3/paths/list") {
    Json items = Json::array();
    for (const auto& [name, path] : paths.paths())
      items.push_back(describePath(*path));
    // The whole list is sent as one page, so pageCount is always 1 and itemCount is the number of
    // paths.
    return jsonResponse(request, http::status::ok,
                        Json{{"itemCount", items.size()}, {"pageCount", 1}, {"items", items}});
  }
  if (method == http::verb::get && target == "/v3/config/global/get") {
    return jsonResponse(request, http::status::ok, globalConfig(config));
  }
  if (method == http::verb::patch && target == "/v3/config/global/patch") {
    // Parsing with exceptions off returns a discarded value instead of throwing on bad JSON.
    Json patch = Json::parse(request.message.body(), nullptr, false);
    if (patch.is_discarded())
      return errorResponse(request, http::status::bad_request, "invalid JSON");
    if (auto error = applyGlobalPatch(patch, config); !error.empty()) {
      return errorResponse(request, http::status::bad_request, error);
    }
    logInfo("[API] global configuration changed");
    // A successful patch answers 200 with an empty body.
    return makeResponse(request, http::status::ok, "");
  }
  // Any other method or path, such as POST to /v3/paths/list, gets 404.
  return errorResponse(request, http::status::not_found, "not found");
}

}  // namespace fz::mediaserver
