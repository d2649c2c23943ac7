// Prints how long the stream takes to reach guests: from starting the countdown card to
// the media server holding the publisher and listing its first HLS part, and the same for
// the movie that follows the card.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host/host.h"
#include "media/cards.h"
#include "media/movie_command.h"
#include "media/player.h"
#include "media/tools.h"
#include "site/process/hidden_roles.h"
#include "support/http_get.h"
#include "support/make_media.h"
#include "support/temp_dir.h"
#include "util/embedded.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

bool online(int api) {
  fz::test::HttpAnswer a = fz::test::httpGet(api, "/v3/paths/get/live");
  fz::Json j = fz::Json::parse(a.body, nullptr, false);
  return j.is_object() && j.value("online", false);
}

// The newest part the live media playlist lists, or empty (index.m3u8 only names the media
// playlist).
std::string newestPart(int hls) {
  fz::test::HttpAnswer a = fz::test::httpGet(hls, "/live/stream.m3u8");
  if (a.status != 200) return "";
  size_t at = a.body.rfind("#EXT-X-PART:");
  if (at == std::string::npos) return "";
  size_t uri = a.body.find("URI=\"", at);
  if (uri == std::string::npos) return "";
  return a.body.substr(uri + 5, a.body.find('"', uri + 5) - uri - 5);
}

// Starts a command and reports when the publisher is online and when a part follows.
void measure(const char* what, fz::Player& player, const fz::StreamCommand& cmd,
             const fz::ServerPorts& ports, const std::string& address) {
  auto t0 = Clock::now();
  if (std::string e = player.Start(cmd.args, cmd.tempFiles, address, 0); !e.empty()) {
    std::printf("%s: could not start: %s\n", what, e.c_str());
    return;
  }
  while (!online(ports.api) && Clock::now() - t0 < 20s)
    std::this_thread::sleep_for(10ms);
  auto up = Clock::now();
  std::string before = newestPart(ports.hls);
  auto deadline = Clock::now() + 20s;
  // A part listed after the publisher came on air carries its picture.
  while (newestPart(ports.hls) == before && Clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  std::printf(
      "%-9s publisher on the media server after %7.1f ms, its first HLS part after %7.1f ms\n",
      what, millis(up - t0), millis(Clock::now() - t0));
}

}  // namespace

int main(int argc, char** argv) {
  // The host starts the encoder and the media server in boxes, and the guests' site, through
  // the running executable.
  if (std::optional<int> code = fz::runHiddenRole(argc, argv)) return *code;
  fz::setToolPath();
  fz::test::TempDir dir;
  std::string movie = dir / "movie.mp4";
  if (!fz::test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=20", "-f",
                         "lavfi", "-i", "sine=duration=20", "-c:v", "libx264", "-preset",
                         "ultrafast", "-c:a", "aac", "-shortest", movie})) {
    std::puts("could not make the test movie");
    return 1;
  }
  fz::Host host;
  host.MediaMTX = fz::findTool("fizzmoot-media");
  host.Standby = std::string(fz::embeddedFile("standby.mp4").value_or(""));
  host.HTTPPort = 18765;
  host.ICEPort = 18189;
  if (std::string e = host.Start(); !e.empty()) {
    std::printf("the host did not start: %s\n", e.c_str());
    return 1;
  }
  fz::ServerPorts ports = host.ports();
  fz::Encoding encoding{host.RTSPURL(), "2500k", "veryfast"};
  fz::Player player;
  for (int run = 0; run < 3; ++run) {
    measure("countdown", player, fz::countdownCommand(3, "The Big Sleep", encoding), ports, "");
    player.Stop();
    while (online(ports.api))
      std::this_thread::sleep_for(20ms);
    fz::MovieRequest request;
    request.path = movie;
    request.duration = 20;
    measure("movie", player, fz::movieCommand(request, encoding), ports, encoding.rtspAddress);
    player.Stop();
    while (online(ports.api))
      std::this_thread::sleep_for(20ms);
  }
  host.Stop();
}
