/*
 * Checks the sandbox rules that the profile builders derive for helper processes: which paths a
 * box may read or write, which loopback ports it may connect to or bind, and whether it may bind
 * any port or use UDP. loopbackRtspPort is tested alone on a table of arguments. ffmpegBox,
 * siteBox and boxFor are tested through the rules of the Box each returns. Expected paths are
 * resolved inside a fresh temporary directory, so each comparison is against canonical paths.
 */
#include "site/profiles.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace fz {
namespace {

namespace fs = std::filesystem;

TEST(LoopbackRtspPort, TakesOnlyANumericPortOn127001) {
  struct Case {
    const char* arg;
    std::optional<int> port;
  };
  const Case cases[] = {
      {"rtsp://127.0.0.1:8554/live", 8554},
      {"rtsp://127.0.0.1:8554", 8554},
      {"rtsp://127.0.0.1:1/", 1},
      {"rtsp://127.0.0.1:65535/a/b", 65535},
      {"rtsp://127.0.0.1:/live", std::nullopt},
      {"rtsp://127.0.0.1:85x4/live", std::nullopt},
      {"rtsp://127.0.0.1:-1/live", std::nullopt},
      {"rtsp://127.0.0.1:0/live", std::nullopt},
      {"rtsp://127.0.0.1:65536/live", std::nullopt},
      {"rtsp://127.0.0.1:99999999999/live", std::nullopt},
      {"rtsp://localhost:8554/live", std::nullopt},
      {"rtsp://10.0.0.2:8554/live", std::nullopt},
      {"rtsp://127.0.0.10:8554/live", std::nullopt},
      {"rtsps://127.0.0.1:8554/live", std::nullopt},
      {"-rtsp_transport", std::nullopt},
  };
  // The argument is streamed into each failure message so a failing row names itself.
  for (const Case& c : cases)
    EXPECT_EQ(loopbackRtspPort(c.arg), c.port) << c.arg;
}

class ProfilesTest : public ::testing::Test {
 protected:
  // Expected paths are built on the canonical form of the temporary directory, so a symlink in the
  // directory's own path cannot make the comparison fail.
  std::string real(const std::string& name) { return (fs::canonical(dir_.path()) / name).string(); }
  test::TempDir dir_;
};

TEST_F(ProfilesTest, FfmpegReadsItsInputsReachesItsRtspPortAndWritesWhatItIsGiven) {
  std::string movie = dir_.write("movies/film.mkv", "x");
  std::string subs = dir_.write("tmp/fizzmoot-a.srt", "");
  dir_.write("tmp/fizzmoot-b.png", "");
  std::vector<std::string> args = {"-re",
                                   "-i",
                                   movie,
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "anullsrc",
                                   "-i",
                                   "/dev/video0",
                                   "-i",
                                   dir_ / "movies",
                                   "-vf",
                                   "subtitles=" + subs,
                                   "-f",
                                   "rtsp",
                                   "rtsp://127.0.0.1:8554/live",
                                   "-i",
                                   "rtsp://10.0.0.9:554/x",
                                   "rtsp://127.0.0.1:bad/x"};
  // The second argument lists the paths ffmpeg may write; both come back resolved in writable, in
  // the order given, whether or not they also appear among the arguments.
  Box box = ffmpegBox("/usr/bin/ffmpeg", {subs, dir_ / "tmp/fizzmoot-b.png"}, args);
  // The binary is stored resolved, so a symlinked /usr/bin/ffmpeg compares equal to its target.
  EXPECT_EQ(box.bin(), fs::canonical("/usr/bin/ffmpeg").string());
  // "anullsrc" is a generator and the remote address no path: no rules for them.
  EXPECT_EQ(box.rules().readable,
            (std::vector<std::string>{real("movies/film.mkv"), "/dev/video0", real("movies")}));
  EXPECT_EQ(box.rules().writable,
            (std::vector<std::string>{real("tmp/fizzmoot-a.srt"), real("tmp/fizzmoot-b.png")}));
  EXPECT_EQ(box.rules().connectPorts, std::vector<int>{8554});
  EXPECT_TRUE(box.rules().bindPorts.empty());
  // ffmpeg gets neither a bound port nor leave to bind any port; it only connects.
  EXPECT_FALSE(box.rules().bindAnyPort);
}

// A relative input is resolved against the current directory at the time ffmpegBox runs. The test
// therefore moves into the temporary directory for that call only, and restores the old directory
// before any assertion can end the test early. The filter spec color=red names no file and the
// trailing -i has no value, so neither adds a rule.
TEST_F(ProfilesTest, FfmpegReadsARelativeInputThatExists) {
  std::string movie = dir_.write("film.mp4", "x");
  fs::path before = fs::current_path();
  fs::current_path(dir_.path());
  Box box = ffmpegBox("/usr/bin/ffmpeg", {}, {"-i", "film.mp4", "-i", "color=red", "-i"});
  fs::current_path(before);
  EXPECT_EQ(box.rules().readable, std::vector<std::string>{real("film.mp4")});
}

TEST_F(ProfilesTest, TheSiteBindsItsWebPortAndReachesThreeMediaPorts) {
  std::map<std::string, int> ports = {
      {"api", 9997}, {"rtsp", 8554}, {"hls", 8888}, {"webrtc", 8889}};
  // The empty entry among the readable paths is dropped. Of the four named ports only api, hls and
  // webrtc become connect ports, while rtsp does not. The web port 8765 is the only bound port,
  // with no UDP.
  Box box = siteBox("/usr/bin/ffmpeg", 8765, ports, {dir_ / "res", "", dir_ / "py"},
                    {dir_ / "site", dir_ / "cache"});
  EXPECT_EQ(box.rules().readable, (std::vector<std::string>{real("res"), real("py")}));
  EXPECT_EQ(box.rules().writable, (std::vector<std::string>{real("site"), real("cache")}));
  EXPECT_EQ(box.rules().bindPorts, std::vector<int>{8765});
  EXPECT_EQ(box.rules().connectPorts, (std::vector<int>{9997, 8888, 8889}));
  EXPECT_FALSE(box.rules().bindAnyPort);
  EXPECT_FALSE(box.rules().udp);
}

TEST_F(ProfilesTest, HostChildrenByName) {
  HostPlaces places{dir_ / "host", 8765};
  struct Case {
    const char* name;
    std::vector<std::string> writable;
    std::vector<int> connect;
    bool bindAny;
    bool udp;
  };
  // boxFor picks rules by child name. Each row lists the expected writable paths, connect ports,
  // bind-any flag and UDP flag. mediamtx may write the host directory and bind any port with UDP.
  // cloudflared reaches 443, 7844, 53 and the site's web port 8765 from places, also with any bind
  // and UDP. An unknown name gets none of these.
  const Case cases[] = {
      {"mediamtx", {real("host")}, {}, true, true},
      {"cloudflared", {}, {443, 7844, 53, 8765}, true, true},
      {"other", {}, {}, false, false},
  };
  for (const Case& c : cases) {
    Box box = boxFor(c.name, "/usr/bin/ffmpeg", places);
    EXPECT_EQ(box.rules().writable, c.writable) << c.name;
    EXPECT_EQ(box.rules().connectPorts, c.connect) << c.name;
    EXPECT_TRUE(box.rules().bindPorts.empty()) << c.name;
    EXPECT_EQ(box.rules().bindAnyPort, c.bindAny) << c.name;
    EXPECT_EQ(box.rules().udp, c.udp) << c.name;
    // Every child, known or not, can read the resolved /etc/hosts, so each can look up names.
    EXPECT_NE(
        std::find(box.rules().readable.begin(), box.rules().readable.end(), realPath("/etc/hosts")),
        box.rules().readable.end())
        << c.name << " resolves names";
  }
}

}  // namespace
}  // namespace fz
