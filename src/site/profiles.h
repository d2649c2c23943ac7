// The boxes of the programs we start on content we don't control: the encoder, the media
// server, the tunnel client, and the site process.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "site/box.h"

namespace fz {

// The port of an "rtsp://127.0.0.1:<port>" or "rtsp://127.0.0.1:<port>/..." address.
std::optional<int> loopbackRtspPort(const std::string& arg);

// The encoder: reads every input that follows "-i" and names an existing path or begins
// with "/" (not generators or devices), connects to the port of every RTSP address on
// 127.0.0.1 among the arguments, and writes the caller's paths (its temporary files).
Box ffmpegBox(const std::string& ffmpeg, const std::vector<std::string>& writable,
              const std::vector<std::string>& args);

// The site process: reads `readable`, writes `writable`, binds the web port, connects only
// to the media server's "api", "hls" and "webrtc" ports, and makes no UDP sockets.
Box siteBox(const std::string& program, int webPort, const std::map<std::string, int>& mediaPorts,
            const std::vector<std::string>& readable, const std::vector<std::string>& writable);

// What the host's children may reach.
struct HostPlaces {
  std::string tmp;  // the host's temporary folder (the media server's configuration and clip)
  int webPort = 0;  // the guest web service
};

// Every name reads what resolving names and checking certificates need (/etc/resolv.conf,
// /etc/hosts, the certificates). "mediamtx": writes the host's temporary folder, binds any
// TCP port (Landlock knows ports, not addresses: loopback and the ICE port are all ports),
// sends UDP anywhere, connects nowhere over TCP. "cloudflared": binds any TCP port, connects to the
// tunnel service (443, 7844), name servers (53) and the guest web service. Any other name: no
// network.
Box boxFor(const std::string& name, const std::string& program, const HostPlaces& places);

}  // namespace fz
