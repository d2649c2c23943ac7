/*
 * Checks the host's helper functions, most of them without running anything: the media server
 * configuration text, the scan of a process listing for leftovers, the line splitting of child
 * output, the argument lists for the watch script and for ffmpeg frame grabs, and the conditions
 * Host::Frame needs before it grabs. Only AFailedRunSaysWhy starts a process, on a film that does
 * not exist.
 */
#include <gtest/gtest.h>

#include "host/child.h"
#include "host/frame_grab.h"
#include "host/host.h"
#include "host/leftovers.h"
#include "host/line_log.h"
#include "host/mediamtx_config.h"

namespace fz {
namespace {

// Ports go in the order api, rtsp, hls, webrtc (1001 to 1004). An empty public address leaves
// webrtcAdditionalHosts empty, and 8189 becomes both the UDP and the TCP local ICE address.
TEST(MediaServerConfig, ListsEveryKeyInOrder) {
  std::string text =
      mediamtxConfig({1001, 1002, 1003, 1004}, "", "/tmp/fizzmoot-host-x/standby_opus.mp4", 8189);
  EXPECT_EQ(text,
            "logLevel: warn\n"
            "moq: no\nmetrics: no\npprof: no\nplayback: no\n"
            "api: yes\napiAddress: 127.0.0.1:1001\n"
            "rtmp: no\nsrt: no\n"
            "rtsp: yes\nrtspAddress: 127.0.0.1:1002\nrtspTransports: [tcp]\n"
            "hls: yes\nhlsAddress: 127.0.0.1:1003\nhlsVariant: fmp4\nhlsSegmentDuration: 1s\n"
            "hlsPartDuration: 200ms\n"
            "webrtc: yes\nwebrtcAddress: 127.0.0.1:1004\nwebrtcLocalUDPAddress: :8189\n"
            "webrtcLocalTCPAddress: :8189\nwebrtcIPsFromInterfaces: yes\n"
            "webrtcAdditionalHosts: []\nwebrtcICEServers2: []\n"
            "authInternalUsers:\n  - user: any\n    pass:\n    ips: ['127.0.0.1', '::1']\n"
            "    permissions: [{action: publish}, {action: read}, {action: api}]\n"
            "paths:\n  live:\n    source: publisher\n    alwaysAvailable: yes\n"
            "    alwaysAvailableFile: \"/tmp/fizzmoot-host-x/standby_opus.mp4\"\n"
            "  \"~^call-[0-9a-f]{32}$\":\n    source: publisher\n    overridePublisher: no\n");
}

// The public address becomes a one-element quoted list. In the standby path each double quote and
// backslash gets a backslash, so "b" becomes \"b\" and \c becomes \\c, while the colon and spaces
// stay inside the quotes.
TEST(MediaServerConfig, QuotesThePublicAddressAndOddStandbyPaths) {
  std::string text = mediamtxConfig({1, 2, 3, 4}, "203.0.113.7", "/tmp/a \"b\"\\c: d.mp4", 9000);
  EXPECT_NE(text.find("webrtcAdditionalHosts: [\"203.0.113.7\"]\n"), std::string::npos);
  EXPECT_NE(text.find("alwaysAvailableFile: \"/tmp/a \\\"b\\\"\\\\c: d.mp4\"\n"),
            std::string::npos);
}

// Port 8765: 101 is kept (parent 1, host folder); 102 is dropped, its parent is 4000; 103 is kept
// as mediamtx; 104 is kept, a tunnel to 8765; 105 tunnels to 9999; 106's configuration lies
// outside a host folder; 107, garbage and init match nothing. Results keep listing order.
TEST(Leftovers, OnlyOrphanedServersOfHostFoldersAndTunnelsToOurPort) {
  std::string ps =
      "  101     1 /usr/lib/fizzmoot/bin/fizzmoot-media /tmp/fizzmoot-host-abc/mediamtx.yml\n"
      "  102  4000 /usr/lib/fizzmoot/bin/fizzmoot-media /tmp/fizzmoot-host-def/mediamtx.yml\n"
      "  103     1 /opt/bin/mediamtx /tmp/fizzmoot-host-ghi/mediamtx.yml\n"
      "  104     1 /usr/bin/cloudflared tunnel --no-autoupdate --url http://127.0.0.1:8765\n"
      "  105     1 /usr/bin/cloudflared tunnel --no-autoupdate --url http://127.0.0.1:9999\n"
      "  106     1 /opt/bin/mediamtx /etc/mediamtx.yml\n"
      "  107     1 vim notes-about-mediamtx.yml\n"
      "garbage\n"
      "  1       0 /sbin/init\n";
  std::vector<Leftover> found = findLeftovers(ps, 8765);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].pid, 101);
  EXPECT_EQ(found[0].program, "fizzmoot-media");
  EXPECT_EQ(found[1].pid, 103);
  EXPECT_EQ(found[1].program, "mediamtx");
  EXPECT_EQ(found[2].pid, 104);
  EXPECT_EQ(found[2].program, "cloudflared");
}

// Leading and trailing spaces and the \r are trimmed, "second" waits for its newline and is joined
// with " half", and empty or blank lines are dropped.
TEST(LineLog, LogsTrimmedCompleteLinesWithThePrefix) {
  std::vector<std::string> lines;
  LineLog log([&](const std::string& l) { lines.push_back(l); }, "child: ");
  log.write("  first line \r\nsecond");
  EXPECT_EQ(lines, (std::vector<std::string>{"child: first line"}));
  log.write(" half\n\n   \nthird\n");
  EXPECT_EQ(lines,
            (std::vector<std::string>{"child: first line", "child: second half", "child: third"}));
}

// sh gets the script, then "fizzmoot-watch" as $0, then the program and its arguments as "$@".
// "$HOME" stays literal because nothing expands it before "$@". The script saves stdin as fd 3,
// runs the child without it, kills the child once fd 3 reaches end of file, and exits with the
// child's code.
TEST(Lifeline, RunsTheProgramWithItsArgumentsUnderTheWatchScript) {
  std::vector<std::string> argv = lifelineArgs("/bin/prog", {"a b", "$HOME"});
  ASSERT_EQ(argv.size(), 7u);
  EXPECT_EQ(argv[0], "/bin/sh");
  EXPECT_EQ(argv[1], "-c");
  EXPECT_EQ(argv[2],
            "exec 3<&0; \"$@\" 3<&- & child=$!; (read _ <&3; kill $child 2>/dev/null) & "
            "watcher=$!; exec 3<&-; wait $child; code=$?; kill $watcher 2>/dev/null; exit $code");
  EXPECT_EQ(argv[3], "fizzmoot-watch");
  EXPECT_EQ(argv[4], "/bin/prog");
  EXPECT_EQ(argv[6], "$HOME");
}

// The seek is printed with three decimals: 61.23456 becomes 61.235 and 0 becomes 0.000. The filter
// stretches the width by the sample aspect ratio, rounded down to even, sets square pixels, then
// caps the width at 1280 with an even height.
TEST(FrameGrab, AsksFfmpegForOneSquarePixelPngOnStandardOutput) {
  EXPECT_EQ(frameGrabArgs("/films/a b.mkv", 61.23456),
            (std::vector<std::string>{"-v",
                                      "error",
                                      "-nostdin",
                                      "-ss",
                                      "61.235",
                                      "-i",
                                      "/films/a b.mkv",
                                      "-frames:v",
                                      "1",
                                      "-an",
                                      "-sn",
                                      "-vf",
                                      "scale=trunc(iw*sar/2)*2:ih,setsar=1,scale='min(1280,iw)':-2",
                                      "-f",
                                      "image2",
                                      "-update",
                                      "1",
                                      "-c:v",
                                      "png",
                                      "pipe:1"}));
  EXPECT_EQ(frameGrabArgs("/films/b.mkv", 0)[4], "0.000");
}

// A film alone, or a position alone, gives the same error; Frame needs both.
TEST(FrameGrab, NeedsAShowingFilmAndAKnownPosition) {
  Host host;
  EXPECT_EQ(host.Frame().error, "no movie is playing");
  host.SetShowing("/films/a.mkv", "A");
  EXPECT_EQ(host.Frame().error, "no movie is playing");  // no clock yet
  host.SetShowing("", "");
  host.SetPosition("t", 3);
  EXPECT_EQ(host.Frame().error, "no movie is playing");
}

// A failed run yields "no frame: " plus some detail and no PNG bytes.
TEST(FrameGrab, AFailedRunSaysWhy) {
  auto frame = grabFrame("/nonexistent/film.mkv", "Gone", 1);
  EXPECT_TRUE(frame.error.starts_with("no frame: ")) << frame.error;
  EXPECT_GT(frame.error.size(), std::string("no frame: ").size());
  EXPECT_TRUE(frame.png.empty());
}

}  // namespace
}  // namespace fz
