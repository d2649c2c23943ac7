/*
 * Builds the media server's YAML configuration as plain text, line by line, from the ports, an
 * optional public address, the standby clip's path and the ICE port.
 */
#include "host/mediamtx_config.h"

#include <fmt/format.h>

#include "util/json.h"

namespace fz {

std::string mediamtxConfig(const ServerPorts& ports, const std::string& publicAddress,
                           const std::string& standbyPath, int icePort) {
  // Without a public address this becomes "webrtcAdditionalHosts: []"; with one, it becomes a
  // one-element list.
  Json hosts = Json::array();
  if (!publicAddress.empty()) hosts.push_back(publicAddress);
  auto jsonText = [](const Json& j) {
    // JSON text doubles as YAML flow syntax, so strings come out quoted and escaped; invalid UTF-8
    // is replaced instead of throwing.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
  };
  std::string out;
  auto line = [&out](const std::string& text) { out += text + "\n"; };
  line("logLevel: warn");
  line("moq: no");
  line("metrics: no");
  line("pprof: no");
  line("playback: no");
  line("api: yes");
  line(fmt::format("apiAddress: 127.0.0.1:{}", ports.api));
  line("rtmp: no");
  line("srt: no");
  line("rtsp: yes");
  line(fmt::format("rtspAddress: 127.0.0.1:{}", ports.rtsp));
  line("rtspTransports: [tcp]");
  line("hls: yes");
  line(fmt::format("hlsAddress: 127.0.0.1:{}", ports.hls));
  line("hlsVariant: fmp4");
  line("hlsSegmentDuration: 1s");
  line("hlsPartDuration: 200ms");
  line("webrtc: yes");
  line(fmt::format("webrtcAddress: 127.0.0.1:{}", ports.webrtc));
  // Unlike the other addresses, ICE listens on all interfaces, with the same port number for UDP
  // and TCP.
  line(fmt::format("webrtcLocalUDPAddress: :{}", icePort));
  line(fmt::format("webrtcLocalTCPAddress: :{}", icePort));
  line("webrtcIPsFromInterfaces: yes");
  line("webrtcAdditionalHosts: " + jsonText(hosts));
  line("webrtcICEServers2: []");
  // Only clients on the loopback addresses, with any user and an empty password, may publish, read
  // or use the API.
  line("authInternalUsers:");
  line("  - user: any");
  line("    pass:");
  line("    ips: ['127.0.0.1', '::1']");
  line("    permissions: [{action: publish}, {action: read}, {action: api}]");
  line("paths:");
  line("  live:");
  line("    source: publisher");
  // "live" plays the standby file whenever nothing publishes to it.
  line("    alwaysAvailable: yes");
  line("    alwaysAvailableFile: " + jsonText(standbyPath));
  // Paths named "call-" plus 32 lowercase hex digits accept a publisher; overridePublisher no
  // refuses a second publisher on the same path.
  line("  \"~^call-[0-9a-f]{32}$\":");
  line("    source: publisher");
  line("    overridePublisher: no");
  return out;
}

}  // namespace fz
