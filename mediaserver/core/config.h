// The server's configuration, read from the YAML file named on the command line.
#pragma once

#include "mediaserver/core/duration.h"
#include "mediaserver/core/ip_range.h"
#include "mediaserver/core/log.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fz::mediaserver {

using namespace std::chrono_literals;

// "host:port" as written; an empty host means every interface.
struct ListenAddress {
  std::string host;
  uint16_t port = 0;
  std::string text() const;
};

struct Permission {
  std::string action;  // publish, read, playback, api, metrics, pprof
  std::string path;    // empty: every path; "~..." a pattern
};

struct InternalUser {
  std::string user;  // "any" admits everyone who comes from one of the IPs
  std::string pass;
  std::vector<IpRange> ips;  // empty: every address
  std::vector<Permission> permissions;
};

struct IceServer {
  std::string url;
  std::string username;
  std::string password;
  bool clientOnly = false;
};

struct PathConfig {
  std::string name;                   // as written in the file
  std::optional<std::regex> pattern;  // for names starting with "~"
  bool matchesAll = false;            // "all" and "all_others"
  std::string source = "publisher";
  bool alwaysAvailable = false;
  std::string alwaysAvailableFile;
  bool overridePublisher = true;
};

struct ServerConfig {
  LogLevel logLevel = LogLevel::info;
  Duration readTimeout = 10s;
  Duration writeTimeout = 10s;

  bool api = false;
  ListenAddress apiAddress{"", 9997};

  bool rtsp = true;
  ListenAddress rtspAddress{"", 8554};
  std::vector<std::string> rtspTransports{"udp", "multicast", "tcp"};

  bool hls = true;
  ListenAddress hlsAddress{"", 8888};
  std::string hlsVariant = "lowLatency";
  Duration hlsSegmentDuration = 1s;
  Duration hlsPartDuration = 200ms;
  int hlsSegmentCount = 7;
  Duration hlsMuxerCloseAfter = 60s;

  bool webrtc = true;
  ListenAddress webrtcAddress{"", 8889};
  ListenAddress webrtcLocalUDPAddress{"", 8189};
  ListenAddress webrtcLocalTCPAddress{"", 0};  // port 0: off
  bool webrtcIPsFromInterfaces = true;
  std::vector<std::string> webrtcAdditionalHosts;
  std::vector<IceServer> webrtcICEServers2;

  std::vector<InternalUser> authInternalUsers;
  std::vector<PathConfig> paths;

  bool allowsTransport(std::string_view transport) const;
};

// Reads and checks the configuration; returns an error text (empty on success).
std::string loadConfigFile(const std::string& fileName, ServerConfig& out);
std::string parseConfigText(const std::string& yamlText, ServerConfig& out);

// Parses "host:port", ":port" or "[v6]:port".
std::optional<ListenAddress> parseListenAddress(std::string_view text);

// The first path configuration whose name or pattern matches; exact names win.
const PathConfig* findPathConfig(const ServerConfig& config, std::string_view pathName);

}  // namespace fz::mediaserver
