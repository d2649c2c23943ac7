/*
 * Reads the YAML configuration into a ServerConfig and matches path names against its path
 * entries. parseConfigText calls readRoot, which hands each top-level key to a handler in a
 * name-to-function table. readMap walks every mapping and rejects duplicate and unknown keys, and
 * nested readers such as readUser and readPath use it for their own sections. A bad value makes
 * fail throw ConfigError, which parseConfigText catches and returns as text, so the caller's
 * config is replaced only when the whole file is accepted. Defaults come from ServerConfig's
 * initializers, except the user list, which is filled in only when the file has no
 * authInternalUsers key.
 */
#include "mediaserver/core/config.h"

#include <yaml-cpp/yaml.h>

#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace fz::mediaserver {
namespace {

// A bad value: carries the key path for the message.
struct ConfigError {
  // The finished message, already naming the full dotted key, such as "paths.cam.source".
  std::string text;
};

[[noreturn]] void fail(const std::string& key, const std::string& what) {
  throw ConfigError{fmt::format("invalid value for '{}': {}", key, what)};
}

// A null node, as for "key:" with nothing after it, reads as an empty string; a list or mapping
// fails.
std::string scalar(const YAML::Node& node, const std::string& key) {
  if (node.IsNull()) return "";
  if (!node.IsScalar()) fail(key, "expected a single value");
  return node.Scalar();
}

// A null value reads as "" and fails here, so a switch must be written out.
bool readBool(const YAML::Node& node, const std::string& key) {
  std::string text = scalar(node, key);
  if (text == "yes" || text == "true" || text == "on") return true;
  if (text == "no" || text == "false" || text == "off") return false;
  fail(key, fmt::format("'{}' is not yes or no", text));
}

Duration readDuration(const YAML::Node& node, const std::string& key) {
  std::string text = scalar(node, key);
  auto duration = parseDuration(text);
  if (!duration) fail(key, fmt::format("'{}' is not a duration", text));
  return *duration;
}

// from_chars must consume the whole text, so "7x", " 7" and "+7" all fail, as does any value
// outside min..max.
int readInt(const YAML::Node& node, const std::string& key, int min, int max) {
  std::string text = scalar(node, key);
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    fail(key, fmt::format("'{}' is not a whole number from {} to {}", text, min, max));
  }
  return value;
}

ListenAddress readAddress(const YAML::Node& node, const std::string& key) {
  std::string text = scalar(node, key);
  auto address = parseListenAddress(text);
  if (!address) fail(key, fmt::format("'{}' is not an address with a port", text));
  return *address;
}

// A null node gives an empty list, so "key:" with no value empties that setting.
std::vector<std::string> readStrings(const YAML::Node& node, const std::string& key) {
  std::vector<std::string> values;
  if (node.IsNull()) return values;
  if (!node.IsSequence()) fail(key, "expected a list");
  for (const auto& item : node)
    values.push_back(scalar(item, key));
  return values;
}

// A null section is skipped, which keeps every default. The seen counter makes the second
// occurrence of a key fail, and the message uses the full dotted key.
template <typename Handlers>
void readMap(const YAML::Node& node, const std::string& where, const Handlers& handlers) {
  if (node.IsNull()) return;
  if (!node.IsMap()) fail(where, "expected a mapping");
  std::map<std::string, int> seen;
  for (const auto& entry : node) {
    std::string key = entry.first.Scalar();
    std::string full = where.empty() ? key : where + "." + key;
    if (seen[key]++) throw ConfigError{fmt::format("duplicate key '{}'", full)};
    auto handler = handlers.find(key);
    if (handler == handlers.end()) throw ConfigError{fmt::format("unknown key '{}'", full)};
    handler->second(entry.second, full);
  }
}

using Handler = std::function<void(const YAML::Node&, const std::string&)>;
using Handlers = std::map<std::string, Handler>;

// Servers this program does not carry: accepted only when switched off.
Handler offOnly() {
  // Accepts only a false value ("no", "false" or "off"); nothing is stored.
  return [](const YAML::Node& node, const std::string& key) {
    if (readBool(node, key)) fail(key, "this server is not available here; set it to no");
  };
}

Permission readPermission(const YAML::Node& node, const std::string& key) {
  Permission permission;
  readMap(node, key,
          Handlers{{"action",
                    [&](const YAML::Node& n, const std::string& k) {
                      permission.action = scalar(n, k);
                      // Every action must be one of these six; an unknown one fails rather than
                      // being ignored.
                      static const char* known[] = {"publish", "read",    "playback",
                                                    "api",     "metrics", "pprof"};
                      for (const char* action : known) {
                        if (permission.action == action) return;
                      }
                      fail(k, fmt::format("unknown action '{}'", permission.action));
                    }},
                   {"path", [&](const YAML::Node& n, const std::string& k) {
                      permission.path = scalar(n, k);
                    }}});
  // An entry without an action key is refused; the check follows readMap because keys may come in
  // any order.
  if (permission.action.empty()) fail(key, "a permission needs an action");
  return permission;
}

InternalUser readUser(const YAML::Node& node, const std::string& key) {
  InternalUser user;
  readMap(
      node, key,
      Handlers{
          {"user", [&](const YAML::Node& n, const std::string& k) { user.user = scalar(n, k); }},
          {"pass", [&](const YAML::Node& n, const std::string& k) { user.pass = scalar(n, k); }},
          {"ips",
           [&](const YAML::Node& n, const std::string& k) {
             for (const auto& text : readStrings(n, k)) {
               // Each entry must be an address or a network with "/bits".
               auto range = IpRange::parse(text);
               if (!range) fail(k, fmt::format("'{}' is not an IP address or network", text));
               user.ips.push_back(*range);
             }
           }},
          {"permissions", [&](const YAML::Node& n, const std::string& k) {
             // A null list leaves the user with no permissions, so it grants nothing.
             if (n.IsNull()) return;
             if (!n.IsSequence()) fail(k, "expected a list");
             for (const auto& item : n)
               user.permissions.push_back(readPermission(item, k));
           }}});
  // A missing name is refused; "any" is the name that admits without a password.
  if (user.user.empty()) fail(key, "a user needs a name (or 'any')");
  return user;
}

IceServer readIceServer(const YAML::Node& node, const std::string& key) {
  IceServer server;
  readMap(
      node, key,
      Handlers{
          {"url", [&](const YAML::Node& n, const std::string& k) { server.url = scalar(n, k); }},
          {"username",
           [&](const YAML::Node& n, const std::string& k) { server.username = scalar(n, k); }},
          {"password",
           [&](const YAML::Node& n, const std::string& k) { server.password = scalar(n, k); }},
          {"clientOnly", [&](const YAML::Node& n, const std::string& k) {
             server.clientOnly = readBool(n, k);
           }}});
  // rfind from position 0 tests only the prefix, so "turns:" is accepted, while "http:" or a
  // missing url fails: every ICE server needs a url.
  bool knownScheme = server.url.rfind("stun:", 0) == 0 || server.url.rfind("turn:", 0) == 0 ||
                     server.url.rfind("turns:", 0) == 0;
  if (!knownScheme)
    fail(key + ".url", fmt::format("'{}' is not a stun: or turn: address", server.url));
  return server;
}

PathConfig readPath(const std::string& name, const YAML::Node& node, const std::string& key) {
  PathConfig path;
  path.name = name;
  // The name checks run before the body is read, so a bad name is reported first.
  if (name.empty()) fail(key, "a path needs a name");
  // Both spellings become a catch-all that findPathConfig tries last.
  if (name == "all" || name == "all_others") {
    path.matchesAll = true;
  } else if (name[0] == '~') {
    try {
      // The text after "~" is compiled once here and reused for every lookup; a pattern that fails
      // to compile rejects the file.
      path.pattern.emplace(name.substr(1), std::regex::ECMAScript);
    } catch (const std::regex_error&) {
      fail(key, "not a valid pattern");
    }
  } else {
    // A literal name may hold only letters, digits and _-./~, so "cam/1" passes and "cam 1" fails.
    for (char c : name) {
      bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
                c == '~' || c == '/';
      if (!ok) fail(key, "a path name holds only letters, digits and _-./~");
    }
  }
  readMap(node, key,
          Handlers{{"source",
                    [&](const YAML::Node& n, const std::string& k) {
                      path.source = scalar(n, k);
                      // Any other source is refused; with no source key, the default "publisher"
                      // stands.
                      if (path.source != "publisher") fail(k, "only 'publisher' is available here");
                    }},
                   {"alwaysAvailable",
                    [&](const YAML::Node& n, const std::string& k) {
                      path.alwaysAvailable = readBool(n, k);
                    }},
                   {"alwaysAvailableFile",
                    [&](const YAML::Node& n, const std::string& k) {
                      path.alwaysAvailableFile = scalar(n, k);
                    }},
                   {"overridePublisher", [&](const YAML::Node& n, const std::string& k) {
                      path.overridePublisher = readBool(n, k);
                    }}});
  // Checked after all keys are read, since alwaysAvailableFile may come after alwaysAvailable in
  // the file.
  if (path.alwaysAvailable && path.alwaysAvailableFile.empty()) {
    fail(key + ".alwaysAvailableFile", "alwaysAvailable needs a file to play");
  }
  return path;
}

// Every handler writes into c by reference, so values land in the config as their keys are met in
// file order.
void readRoot(const YAML::Node& root, ServerConfig& c) {
  Handlers handlers{
      {"logLevel",
       [&](const YAML::Node& n, const std::string& k) {
         auto level = parseLogLevel(scalar(n, k));
         if (!level) fail(k, "expected error, warn, info or debug");
         c.logLevel = *level;
       }},
      {"logDestinations",
       [&](const YAML::Node& n, const std::string& k) {
         for (const auto& d : readStrings(n, k)) {
           // logDestinations is checked but not stored; any entry other than stdout fails.
           if (d != "stdout") fail(k, "only stdout is available here");
         }
       }},
      {"readTimeout",
       [&](const YAML::Node& n, const std::string& k) { c.readTimeout = readDuration(n, k); }},
      {"writeTimeout",
       [&](const YAML::Node& n, const std::string& k) { c.writeTimeout = readDuration(n, k); }},
      {"moq", offOnly()},
      {"metrics", offOnly()},
      {"pprof", offOnly()},
      {"playback", offOnly()},
      {"rtmp", offOnly()},
      {"srt", offOnly()},
      {"api", [&](const YAML::Node& n, const std::string& k) { c.api = readBool(n, k); }},
      {"apiAddress",
       [&](const YAML::Node& n, const std::string& k) { c.apiAddress = readAddress(n, k); }},
      {"rtsp", [&](const YAML::Node& n, const std::string& k) { c.rtsp = readBool(n, k); }},
      {"rtspAddress",
       [&](const YAML::Node& n, const std::string& k) { c.rtspAddress = readAddress(n, k); }},
      {"rtspTransports",
       [&](const YAML::Node& n, const std::string& k) {
         c.rtspTransports = readStrings(n, k);
         for (const auto& t : c.rtspTransports) {
           // Every listed transport must be udp, multicast or tcp; allowsTransport later answers
           // from this list.
           if (t != "udp" && t != "multicast" && t != "tcp")
             fail(k, fmt::format("unknown transport '{}'", t));
         }
       }},
      {"hls", [&](const YAML::Node& n, const std::string& k) { c.hls = readBool(n, k); }},
      {"hlsAddress",
       [&](const YAML::Node& n, const std::string& k) { c.hlsAddress = readAddress(n, k); }},
      {"hlsVariant",
       [&](const YAML::Node& n, const std::string& k) {
         c.hlsVariant = scalar(n, k);
         if (c.hlsVariant != "fmp4" && c.hlsVariant != "lowLatency") {
           fail(k, "expected fmp4 or lowLatency");
         }
       }},
      {"hlsSegmentDuration",
       [&](const YAML::Node& n, const std::string& k) {
         c.hlsSegmentDuration = readDuration(n, k);
       }},
      {"hlsPartDuration",
       [&](const YAML::Node& n, const std::string& k) { c.hlsPartDuration = readDuration(n, k); }},
      {"hlsSegmentCount", [&](const YAML::Node& n,
                              const std::string& k) { c.hlsSegmentCount = readInt(n, k, 3, 100); }},
      {"hlsMuxerCloseAfter",
       [&](const YAML::Node& n, const std::string& k) {
         c.hlsMuxerCloseAfter = readDuration(n, k);
       }},
      {"webrtc", [&](const YAML::Node& n, const std::string& k) { c.webrtc = readBool(n, k); }},
      {"webrtcAddress",
       [&](const YAML::Node& n, const std::string& k) { c.webrtcAddress = readAddress(n, k); }},
      {"webrtcLocalUDPAddress",
       [&](const YAML::Node& n, const std::string& k) {
         c.webrtcLocalUDPAddress = readAddress(n, k);
       }},
      {"webrtcLocalTCPAddress",
       [&](const YAML::Node& n, const std::string& k) {
         c.webrtcLocalTCPAddress = readAddress(n, k);
       }},
      {"webrtcIPsFromInterfaces",
       [&](const YAML::Node& n, const std::string& k) {
         c.webrtcIPsFromInterfaces = readBool(n, k);
       }},
      {"webrtcAdditionalHosts",
       [&](const YAML::Node& n, const std::string& k) {
         c.webrtcAdditionalHosts = readStrings(n, k);
       }},
      {"webrtcICEServers2",
       [&](const YAML::Node& n, const std::string& k) {
         // A list in the file replaces the current entries rather than adding to them; a null
         // value leaves the list empty.
         c.webrtcICEServers2.clear();
         if (n.IsNull()) return;
         if (!n.IsSequence()) fail(k, "expected a list");
         for (const auto& item : n)
           c.webrtcICEServers2.push_back(readIceServer(item, k));
       }},
      {"authInternalUsers",
       [&](const YAML::Node& n, const std::string& k) {
         // Clearing first makes the file's list replace any earlier one. A null value leaves no
         // users, and because usersGiven is then true, no defaults are added either.
         c.authInternalUsers.clear();
         if (n.IsNull()) return;
         if (!n.IsSequence()) fail(k, "expected a list");
         for (const auto& item : n)
           c.authInternalUsers.push_back(readUser(item, k));
       }},
      {"paths", [&](const YAML::Node& n, const std::string& k) {
         if (n.IsNull()) return;
         if (!n.IsMap()) fail(k, "expected a mapping of path names");
         for (const auto& entry : n) {
           std::string name = entry.first.Scalar();
           // Each new name is compared with every path read so far, so a path written twice fails
           // with its name.
           for (const auto& existing : c.paths) {
             if (existing.name == name) throw ConfigError{fmt::format("duplicate path '{}'", name)};
           }
           c.paths.push_back(readPath(name, entry.second, k + "." + name));
         }
       }}};
  readMap(root, "", handlers);
  // Checked after all keys because the two durations may come in either order. A 200ms part with
  // 1s segments passes; a part of 0, or of 2s with 1s segments, fails.
  if (c.hlsPartDuration <= Duration::zero() || c.hlsSegmentDuration < c.hlsPartDuration) {
    throw ConfigError{
        "invalid value for 'hlsPartDuration': must be above zero and at most hlsSegmentDuration"};
  }
}

// What applies when the file has no authInternalUsers: everyone may publish and read,
// and the API answers only on this machine.
std::vector<InternalUser> defaultUsers() {
  InternalUser everyone{"any", "", {}, {{"publish", ""}, {"read", ""}, {"playback", ""}}};
  InternalUser local{"any",
                     "",
                     {*IpRange::parse("127.0.0.1"), *IpRange::parse("::1")},
                     {{"api", ""}, {"metrics", ""}, {"pprof", ""}}};
  return {everyone, local};
}

}  // namespace

// A host containing ':' is bracketed, so "::1" with port 9997 prints as "[::1]:9997"; an empty
// host prints as ":9997".
std::string ListenAddress::text() const {
  if (host.find(':') != std::string::npos) return fmt::format("[{}]:{}", host, port);
  return fmt::format("{}:{}", host, port);
}

// An exact match against the configured list; an empty list allows no transport.
bool ServerConfig::allowsTransport(std::string_view transport) const {
  for (const auto& t : rtspTransports) {
    if (t == transport) return true;
  }
  return false;
}

std::optional<ListenAddress> parseListenAddress(std::string_view text) {
  // Splitting at the last colon keeps IPv6 colons in the host: "[::1]:8554" gives host "::1", and
  // ":8554" gives an empty host, meaning every interface.
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  std::string_view portText = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  unsigned port = 0;
  auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
  // The port must be all digits and at most 65535; port 0 passes.
  if (error != std::errc() || end != portText.data() + portText.size() || port > 65535 ||
      portText.empty()) {
    return std::nullopt;
  }
  std::string hostText(host);
  if (hostText == "localhost") hostText = "127.0.0.1";
  if (!hostText.empty()) {
    boost::system::error_code ec;
    boost::asio::ip::make_address(hostText, ec);
    if (ec) return std::nullopt;
  }
  return ListenAddress{hostText, static_cast<uint16_t>(port)};
}

// Parses into a local ServerConfig, so out keeps its old value whenever an error text is returned;
// an empty return means success.
std::string parseConfigText(const std::string& yamlText, ServerConfig& out) {
  ServerConfig config;
  bool usersGiven = false;
  try {
    YAML::Node root = YAML::Load(yamlText);
    // An empty document is null and yields all defaults; a scalar or list at the top fails.
    if (!root.IsNull() && !root.IsMap()) return "the configuration is not a mapping of keys";
    // Presence is read from the raw document before parsing, so a key written with no value counts
    // as given and gets no default users.
    usersGiven = root.IsMap() && root["authInternalUsers"].IsDefined();
    readRoot(root, config);
  } catch (const ConfigError& error) {
    return error.text;
  } catch (const YAML::Exception& error) {
    return fmt::format("the configuration is not valid YAML: {}", error.what());
  }
  if (!usersGiven) config.authInternalUsers = defaultUsers();
  out = std::move(config);
  return "";
}

std::string loadConfigFile(const std::string& fileName, ServerConfig& out) {
  // The whole file is read at once. bad() after the copy tells a read failure apart from an empty
  // file, which parses as all defaults.
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return fmt::format("cannot read the configuration {}", fileName);
  std::stringstream text;
  text << file.rdbuf();
  if (file.bad()) return fmt::format("cannot read the configuration {}", fileName);
  return parseConfigText(text.str(), out);
}

// Three passes set precedence: exact literal names first, then "~" patterns in file order, then
// the first "all" or "all_others". With entries "~^cam", "cam1" and "all", "cam1" picks the
// literal entry, "cam2" the pattern and "door" the catch-all. When nothing matches, the result is
// nullptr.
const PathConfig* findPathConfig(const ServerConfig& config, std::string_view pathName) {
  for (const auto& path : config.paths) {
    if (!path.pattern && !path.matchesAll && path.name == pathName) return &path;
  }
  std::string name(pathName);
  for (const auto& path : config.paths) {
    if (path.pattern && std::regex_search(name, *path.pattern)) return &path;
  }
  for (const auto& path : config.paths) {
    if (path.matchesAll) return &path;
  }
  return nullptr;
}

}  // namespace fz::mediaserver
