// Hosting sessions with the real media server, inside a private network namespace.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/child.h"
#include "host/host.h"
#include "host/ports.h"
#include "site/process/site_proc.h"
#include "site/sandbox.h"
#include "support/built_files.h"
#include "support/http_get.h"
#include "support/make_media.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::mediaServer;
using test::readFile;

// Fixture shared by the live tests: one suite-wide temporary folder holds the standby clip and
// this run's TMPDIR, and each test keeps every line its host logs in lines_, guarded by mu_.
class HostLive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    clip_ = new test::TempDir;
    // Host folders of this run only: other tests may host at the same time.
    std::string tmp = *clip_ / "tmp";
    std::filesystem::create_directory(tmp);
    // Overwriting any inherited TMPDIR puts every host folder under the suite folder, which is
    // where EachStartHasItsOwnKeyAndFolder and AKilledServerComesBackOnTheSamePorts look for them.
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string path = *clip_ / "standby.mp4";
    // Two seconds of 320x180 H.264 main-profile video with no B-frames and a keyframe every 30
    // frames (one per second at 30 fps), plus 48 kHz stereo Opus. The first test later expects
    // both codecs back from ffprobe.
    ASSERT_TRUE(
        test::ffmpeg({"-f",   "lavfi",   "-i",         "testsrc2=size=320x180:rate=30:duration=2",
                      "-f",   "lavfi",   "-i",         "sine=duration=2",
                      "-c:v", "libx264", "-profile:v", "main",
                      "-bf",  "0",       "-g",         "30",
                      "-c:a", "libopus", "-ar",        "48000",
                      "-ac",  "2",       "-shortest",  path}));
    // The clip is kept as bytes, encoded once per suite, and every host made by makeHost receives
    // them as Standby.
    standby_ = readFile(path);
  }
  static void TearDownTestSuite() { delete clip_; }

  // Each host gets ports from freePort and freeICEPort, so tests running at the same time do not
  // collide. The Log callback captures this, so the host must not outlive the fixture.
  std::unique_ptr<Host> makeHost(const std::string& program) {
    auto host = std::make_unique<Host>();
    host->Log = [this](const std::string& line) {
      std::lock_guard lock(mu_);
      lines_.push_back(line);
    };
    host->MediaMTX = program;
    host->HTTPPort = freePort();
    host->ICEPort = freeICEPort();
    host->Standby = standby_;
    return host;
  }
  // Substring search over every captured line, so a test can match part of a message such as
  // "restarting it.".
  bool logged(const std::string& text) {
    std::lock_guard lock(mu_);
    for (const std::string& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  static inline test::TempDir* clip_ = nullptr;
  static inline std::string standby_;
  std::mutex mu_;
  std::vector<std::string> lines_;
};

TEST_F(HostLive, StartsTheMediaServerAndStopsEverything) {
  auto host = makeHost(mediaServer());
  ASSERT_EQ(host->Start(), "");
  ASSERT_TRUE(host->Running());
  std::string key = host->Key();
  // 22 characters from the URL-safe base64 alphabet carry 22 × 6 = 132 bits.
  EXPECT_EQ(key.size(), 22u);
  EXPECT_EQ(
      key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos);
  auto urls = host->URLs();
  // The LAN link is the HTTP port with the key as its path; without port mapping no internet link
  // is offered.
  EXPECT_EQ(urls["lan"], "http://127.0.0.1:" + std::to_string(host->HTTPPort) + "/" + key + "/");
  EXPECT_EQ(urls.count("internet"), 0u);
  ServerPorts ports = host->ports();
  EXPECT_TRUE(portOpen(ports.api));
  EXPECT_TRUE(portOpen(ports.rtsp));
  EXPECT_EQ(host->RTSPURL(), "rtsp://127.0.0.1:" + std::to_string(ports.rtsp) + "/live");
  // The standby clip plays on the live path while nothing publishes.
  Collected probe =
      runCollected({"ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-show_entries",
                    "stream=codec_name", "-of", "csv=p=0", host->RTSPURL()},
                   20s);
  // With csv=p=0 ffprobe prints one bare codec name per stream, so both names must appear in the
  // output.
  EXPECT_NE(probe.output.find("h264"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("opus"), std::string::npos) << probe.output;
  EXPECT_FALSE(host->videoFull());

  // After Stop the API port refuses connections, showing the media server has ended.
  host->Stop();
  EXPECT_FALSE(host->Running());
  EXPECT_TRUE(host->URLs().empty());
  EXPECT_FALSE(portOpen(ports.api));
}

TEST_F(HostLive, EachStartHasItsOwnKeyAndFolder) {
  auto host = makeHost(mediaServer());
  // Collects entries whose names start with fizzmoot-host-, using TMPDIR or /tmp when it is unset
  // or empty; rfind at position 0 is a prefix test.
  auto folders = [] {
    std::set<std::string> found;
    const char* t = std::getenv("TMPDIR");
    for (auto& e : fs::directory_iterator(t && *t ? t : "/tmp"))
      if (e.path().filename().string().rfind("fizzmoot-host-", 0) == 0) found.insert(e.path());
    return found;
  };
  std::set<std::string> before = folders();
  ASSERT_EQ(host->Start(), "");
  std::string first = host->Key();
  std::set<std::string> during = folders();
  // One running host adds exactly one folder, and Stop removes it again.
  EXPECT_EQ(during.size(), before.size() + 1);
  host->Stop();
  EXPECT_EQ(folders(), before);
  ASSERT_EQ(host->Start(), "");
  // Starting the same Host object again draws a new key.
  EXPECT_NE(host->Key(), first);
  host->Stop();
}

TEST_F(HostLive, AServerThatDiesAtOnceIsTriedFiveTimesOnNewPorts) {
  test::TempDir dir;
  // It prints the API address it was given (the host logs its output) and fails. Shell
  // built-ins only: in its box it may run nothing but itself and its interpreter.
  std::string fake = dir.write("fake-media.sh",
                               "#!/bin/sh\nwhile IFS= read -r line; do case \"$line\" in "
                               "apiAddress*) echo \"$line\";; esac; done < \"$1\"\nexit 3\n");
  // owner_all includes the execute bit, without which the script could not be run as a program.
  fs::permissions(fake, fs::perms::owner_all);
  auto host = makeHost(fake);
  // After five failed tries Start gives up with this message and leaves the host stopped.
  EXPECT_EQ(host->Start(), "MediaMTX did not start");
  EXPECT_FALSE(host->Running());
  std::set<std::string> apiPorts;
  int starts = 0;
  {
    std::lock_guard lock(mu_);
    // The host logs the script's output with a "mediamtx: " prefix, so each matching line is one
    // start. The set counts distinct API ports: five starts on five ports give 5 and 5.
    for (const std::string& line : lines_)
      if (line.rfind("mediamtx: apiAddress", 0) == 0) {
        ++starts;
        apiPorts.insert(line);
      }
  }
  EXPECT_EQ(starts, 5);
  EXPECT_EQ(apiPorts.size(), 5u);
  EXPECT_TRUE(logged("MediaMTX stopped as it started; trying it on other ports."));
}

TEST_F(HostLive, AMissingProgramFailsTheStart) {
  auto host = makeHost("/nonexistent/fizzmoot-media");
  std::string error = host->Start();
  // The failure may surface as the retry message or as an error prefixed "MediaMTX: ".
  EXPECT_TRUE(error == "MediaMTX did not start" || error.rfind("MediaMTX: ", 0) == 0) << error;
  EXPECT_FALSE(host->Running());
}

TEST_F(HostLive, AKilledServerComesBackOnTheSamePorts) {
  auto host = makeHost(mediaServer());
  ASSERT_EQ(host->Start(), "");
  ServerPorts ports = host->ports();
  // Only this test's server: its configuration lies in this run's temporary folder.
  Collected pids = runCollected(
      {"pgrep", "-f",
       "^[^ ]*fizzmoot-media " + std::string(std::getenv("TMPDIR")) + "/fizzmoot-host-"},
      5s);
  // pgrep -f matches whole command lines: a program path ending in fizzmoot-media, followed by a
  // configuration in a host folder under this run's TMPDIR, set in SetUpTestSuite.
  ASSERT_FALSE(pids.output.empty());
  // pgrep prints one pid per line; each gets SIGKILL, so the host sees an exit it did not ask for.
  for (std::istringstream in(pids.output); in;) {
    int pid = 0;
    if (in >> pid) kill(pid, SIGKILL);
  }
  bool back = false;
  // Polls up to 60 times at 100 ms, about six seconds, until the restart is logged and the old API
  // port accepts again.
  for (int i = 0; i < 60 && !back; ++i) {
    std::this_thread::sleep_for(100ms);
    back = logged("restarting it.") && portOpen(ports.api);
  }
  EXPECT_TRUE(back);
  EXPECT_TRUE(logged("MediaMTX stopped unexpectedly (exit status"));
  // The restarted server keeps the ports it had before the kill.
  EXPECT_EQ(host->ports().api, ports.api);
  host->Stop();
}

// Built program path, from FIZZMOOT_BUILD or else the relative folder "build".
std::string fizzmoot() {
  const char* build = std::getenv("FIZZMOOT_BUILD");
  return std::string(build ? build : "build") + "/bin/fizzmoot";
}

// The guests' status through the guest service, or null when it doesn't answer.
Json guestStatus(const Host& host) {
  test::HttpAnswer answer = test::httpGet(host.HTTPPort, "/" + host.Key() + "/status");
  // Any status other than 200 yields an empty Json, so callers can index it without a further
  // check.
  return answer.status == 200 ? Json::parse(answer.body, nullptr, false) : Json();
}

TEST_F(HostLive, GuestsMeetASandboxedSiteThatIsStartedAgainWhenItDies) {
  if (!sandboxing()) GTEST_SKIP() << "this kernel has no Landlock 4: guests are served in-process";
  auto host = makeHost(mediaServer());
  host->SiteProgram = fizzmoot();
  // Stored before Start under token "tok": one track with a single cue from 1 to 2 reading
  // "Hello".
  host->SetSubtitles("tok", {SubTrack{"0", "English", "en", true, {{1, 2, "Hello"}}}});
  ASSERT_EQ(host->Start(), "");
  std::shared_ptr<SiteProc> first = host->site();
  ASSERT_TRUE(first);  // it started: it could not read the canary
  // Told after the start, and stored before it: both reach the guests.
  host->SetPosition("tok", 30);
  host->SetSchedule({ScheduleRow{"Movie", 5400, std::nullopt, std::nullopt, false, true}});
  Json status = guestStatus(*host);
  EXPECT_EQ(status["subs"]["token"], "tok") << status.dump();
  EXPECT_EQ(status["schedule"]["rows"][0]["title"], "Movie") << status.dump();
  // The track is served under its id "0" below the token.
  EXPECT_EQ(test::httpGet(host->HTTPPort, "/" + host->Key() + "/subs/tok/0").status, 200);

  ::kill(first->pid(), SIGKILL);
  std::shared_ptr<SiteProc> second;
  // Waits up to 100 × 50 ms = 5 s for site() to hand back a process other than the killed one; the
  // shared_ptrs are compared as objects, not by pid.
  for (int i = 0; i < 100 && (!(second = host->site()) || second == first); ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(second);
  EXPECT_NE(second->pid(), first->pid());
  EXPECT_TRUE(logged("The viewer site stopped unexpectedly (signal 9); starting it again."));
  // The new site is told the stored feeds as it starts; a busy machine may take a moment.
  for (int i = 0; i < 100 && (status = guestStatus(*host))["subs"]["token"] != "tok"; ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(status["subs"]["token"], "tok") << status.dump();
  // The position was set to 30 before the kill and the clock kept running, so about 31 is
  // expected, give or take 2.
  EXPECT_NEAR(status["clock"]["position"].get<double>(), 31, 2) << status.dump();
  EXPECT_EQ(status["schedule"]["rows"][0]["title"], "Movie") << status.dump();

  // Quick deaths in a row: the third leaves it stopped.
  for (int death = 2; death <= 3; ++death) {
    // Each pass waits for a site process other than the last one killed, kills it and waits up to
    // 5 s for its end; with the kill above, that makes three quick deaths.
    std::shared_ptr<SiteProc> current;
    for (int i = 0; i < 100 && (!(current = host->site()) || current == second); ++i)
      std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(current) << death;
    ::kill(current->pid(), SIGKILL);
    current->waitEnded(5s);
    second = current;
  }
  // Gives the host 1.5 s to notice the third death and give up on the site.
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(logged("The viewer site keeps stopping (signal 9). Stop and Play to try again."));
  EXPECT_FALSE(host->site());
  host->Stop();
  // Stop closes the guest HTTP port as well.
  EXPECT_FALSE(portOpen(host->HTTPPort));
}

TEST_F(HostLive, WithoutTheSandboxGuestsAreServedInProcess) {
  auto host = makeHost(mediaServer());
  // Without the sandbox no site process exists, yet the status route answers at once with
  // subtitles set after Start.
  host->Sandbox = false;
  ASSERT_EQ(host->Start(), "");
  EXPECT_FALSE(host->site());
  host->SetSubtitles("tok", {SubTrack{"0", "English", "en", true, {{1, 2, "Hello"}}}});
  EXPECT_EQ(guestStatus(*host)["subs"]["token"], "tok");
  host->Stop();
}

TEST(SiteByHand, SaysItIsStartedByTheApp) {
  // Run by hand with --site, the program must exit with code 2 and a message beginning with the
  // text below.
  Collected run = runCollected({fizzmoot(), "--site"}, 10s);
  EXPECT_EQ(run.status.code, 2);
  EXPECT_EQ(run.output.rfind("the site is started by the app, not by hand: ", 0), 0u) << run.output;
}

TEST(Lifeline, ClosingOurEndEndsTheProgram) {
  ProcessOptions options;
  options.input = Redirect::pipe;
  options.output = Redirect::pipe;
  options.errors = Redirect::toOutput;
  options.ownGroup = true;
  // The watch script wraps sleep 30; the pipes give this test the write end of the script's
  // standard input.
  Started started = Process::start(lifelineArgs("/bin/sleep", {"30"}), options);
  ASSERT_TRUE(started.process);
  auto t0 = std::chrono::steady_clock::now();
  // Closing our end gives the watcher end of file, its read returns and it kills the child, so the
  // script ends long before sleep's 30 s.
  started.process->closeInput();
  ExitStatus status = started.process->wait(10s);
  EXPECT_FALSE(status.timedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
  // The killed child's status is passed on by the script's exit, so it is not success.
  EXPECT_FALSE(status.success());
}

}  // namespace
}  // namespace fz
