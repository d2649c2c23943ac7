// The media server's configuration file, written anew for every start.
#pragma once

#include <string>

namespace fz {

// The media server's local ports, chosen anew for each start.
struct ServerPorts {
  int api = 0;
  int rtsp = 0;
  int hls = 0;
  int webrtc = 0;
};

// The YAML text: every server on 127.0.0.1 but the ICE port, RTSP over TCP in,
// low-latency HLS and WebRTC out, the standby clip on "live" and the call voices.
std::string mediamtxConfig(const ServerPorts& ports, const std::string& publicAddress,
                           const std::string& standbyPath, int icePort);

}  // namespace fz
