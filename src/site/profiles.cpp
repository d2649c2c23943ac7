/*
 * Builds the sandbox boxes for the programs the application starts: ffmpeg, the site process and
 * the host helpers. Each box is given the files it may read and write, the ports it may connect to
 * and the binds its role calls for.
 */
#include "site/profiles.h"

#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace fz {
namespace {

constexpr std::string_view kLoopbackRtsp = "rtsp://127.0.0.1:";

// Ports of the tunnel client: the tunnel service and name servers.
constexpr int kTunnelPorts[] = {443, 7844, 53};

// What resolving names and checking certificates read: every host child gets these.
const std::vector<std::string> kNetworkFiles = {"/etc/resolv.conf",   "/etc/hosts",
                                                "/etc/nsswitch.conf", "/etc/gai.conf",
                                                "/etc/ssl/certs",     "/usr/share/ca-certificates"};

// The media server's ports the site may reach, in this order.
constexpr const char* kSiteMediaPorts[] = {"api", "hls", "webrtc"};

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

std::optional<int> loopbackRtspPort(const std::string& arg) {
  if (arg.rfind(kLoopbackRtsp, 0) != 0) return std::nullopt;
  std::string_view rest = std::string_view(arg).substr(kLoopbackRtsp.size());
  std::string_view digits = rest.substr(0, rest.find('/'));
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int port = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // Digits followed by other characters, as in "85a4", are refused, as is 0 or any value over
  // 65535.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

Box ffmpegBox(const std::string& ffmpeg, const std::vector<std::string>& writable,
              const std::vector<std::string>& args) {
  Box box(ffmpeg);
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    const std::string& input = args[i + 1];
    // An argument is made readable only when it follows "-i" and is an absolute path or exists
    // relative to the working folder. An rtsp input fails both tests and is handled by the port
    // loop below instead.
    if (args[i] == "-i" && !input.empty() && (input[0] == '/' || exists(input))) box.read({input});
  }
  for (const std::string& arg : args)
    if (std::optional<int> port = loopbackRtspPort(arg)) box.connect(*port);
  box.write(writable);
  return box;
}

Box siteBox(const std::string& program, int webPort, const std::map<std::string, int>& mediaPorts,
            const std::vector<std::string>& readable, const std::vector<std::string>& writable) {
  Box box(program);
  box.read(readable).write(writable).bind(webPort).noUdp();
  // Only the media ports present in the map are connected, in the order of kSiteMediaPorts.
  for (const char* name : kSiteMediaPorts) {
    auto port = mediaPorts.find(name);
    if (port != mediaPorts.end()) box.connect(port->second);
  }
  return box;
}

Box boxFor(const std::string& name, const std::string& program, const HostPlaces& places) {
  Box box(program);
  box.read(kNetworkFiles);
  if (name == "mediamtx") {
    // mediamtx may also write the temp folder and bind any port.
    box.write({places.tmp}).bindAnyPort();
  } else if (name == "cloudflared") {
    box.bindAnyPort();
    for (int port : kTunnelPorts)
      box.connect(port);
    // cloudflared also connects to the site's web port.
    box.connect(places.webPort);
  } else {
    // Any other program gets the network files and no UDP.
    box.noUdp();
  }
  return box;
}

}  // namespace fz
