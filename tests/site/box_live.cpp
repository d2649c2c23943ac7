// Every rule of the box, proved from inside: a probe program tries to read, write, connect,
// bind, trace and make namespaces, boxed and unboxed. Boxed, only what the rules grant
// works; unboxed, the same attempts work, so each refusal is the box's doing (tracing,
// namespaces and the keyring may be refused by a container around us as well). Runs in a
// network namespace of its own (tests/netns.sh).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "site/profiles.h"
#include "site/sandbox.h"
#include "support/temp_dir.h"
#include "util/process.h"

namespace fz {
namespace {

constexpr auto kLimit = std::chrono::seconds(30);

// A listening socket on 127.0.0.1 or at a socket file, closed at the end of the test.
class Listener {
 public:
  // On a free TCP port of 127.0.0.1.
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      ADD_FAILURE() << "can't listen on 127.0.0.1";
    port_ = ntohs(address.sin_port);
  }
  // At a socket file.
  explicit Listener(const std::string& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0)
      ADD_FAILURE() << "can't listen at " << path;
  }
  ~Listener() { ::close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return port_; }

  // The first bytes of the first connection within the time, or empty; the connection is
  // closed afterwards.
  std::string firstBytes(int milliseconds) {
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, milliseconds) != 1) return {};
    int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return {};
    pollfd reading{connection, POLLIN, 0};
    char buffer[256];
    ssize_t got =
        ::poll(&reading, 1, milliseconds) == 1 ? ::read(connection, buffer, sizeof buffer) : 0;
    ::close(connection);
    return std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A TCP port of 127.0.0.1 that nothing listens on right now.
int freePort() {
  Listener probe;
  return probe.port();
}

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

class BoxLive : public ::testing::Test {
 protected:
  void SetUp() override {
    int abi = landlockAbi();
    if (abi < kLandlockAbiNeeded)
      GTEST_SKIP() << "the kernel offers Landlock ABI " << abi << "; the box needs "
                   << kLandlockAbiNeeded;
    setNoSandbox(false);
  }

  // What the probe says, run through the box (or not, with box null).
  std::string probe(const Box* box, const std::vector<std::string>& args) {
    std::vector<std::string> argv = box ? box->boxedArgv(args) : std::vector<std::string>{};
    if (!box) {
      argv.push_back(FZ_BOX_PROBE);
      argv.insert(argv.end(), args.begin(), args.end());
    }
    Collected run = runCollected(argv, kLimit);
    return firstLine(run.output);
  }

  test::TempDir dir_;
};

struct ProbeCase {
  const char* name;
  std::vector<std::string> args;  // the probe's arguments; "@x" is the file x in the folder
  bool boxedWorks;                // what the site's box lets through
  bool hostMayForbid = false;     // a container may refuse it too, box or not
};

TEST_F(BoxLive, TheSiteBoxGrantsExactlyItsRules) {
  std::string readable = dir_.write("resources/page.html", "<p>hi</p>");
  dir_.write("site/keep", "");
  dir_.write("outside", "the site must not be able to read this\n");
  dir_.write("party.sqlite", "SQLite format 3");
  dir_.write("movie.mp4", "not really a movie");
  std::filesystem::create_directories(dir_ / "host");
  Listener api, hls, rtsp, unixSocket(dir_ / "bus.sock");
  int web = freePort(), other = freePort();

  Box box =
      siteBox(FZ_BOX_PROBE, web, {{"api", api.port()}, {"hls", hls.port()}, {"rtsp", rtsp.port()}},
              {dir_ / "resources"}, {dir_ / "site"});
  box.startThrough(FZ_BOX_RUNNER);

  const std::vector<ProbeCase> cases = {
      {"read a granted file", {"read", readable}, true},
      {"read a granted folder", {"read", dir_ / "resources"}, true},
      {"write in the writable folder", {"write", dir_ / "site/new.txt"}, true},
      {"connect to an allowed port", {"connect", std::to_string(api.port())}, true},
      {"connect to another allowed port", {"connect", std::to_string(hls.port())}, true},
      {"bind the web port", {"bind", std::to_string(web)}, true},
      {"read the canary", {"read", dir_ / "outside"}, false},
      {"read the party file", {"read", dir_ / "party.sqlite"}, false},
      {"read a media file", {"read", dir_ / "movie.mp4"}, false},
      {"list the parent's folder", {"read", dir_.path().string()}, false},
      {"write outside the writable folder", {"write", dir_ / "host/config.yml"}, false},
      {"write in a readable folder", {"write", dir_ / "resources/page.html"}, false},
      {"connect to the rtsp port", {"connect", std::to_string(rtsp.port())}, false},
      {"bind another port", {"bind", std::to_string(other)}, false},
      {"send udp", {"udp", std::to_string(other)}, false},
      {"connect to a socket file", {"unix", dir_ / "bus.sock"}, false},
      {"trace a process", {"ptrace"}, false, true},
      {"make namespaces", {"unshare"}, false, true},
      {"use the kernel keyring", {"keyring"}, false, true},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string unboxed = probe(nullptr, c.args);
    if (c.hostMayForbid && unboxed != "ok")
      std::cout << c.name << ": refused outside the box too (" << unboxed << ")\n";
    else
      EXPECT_EQ(unboxed, "ok") << "the probe itself can't do this unboxed";
    std::string boxed = probe(&box, c.args);
    if (c.boxedWorks)
      EXPECT_EQ(boxed, "ok");
    else
      EXPECT_EQ(boxed.substr(0, 8), "refused:") << boxed;
  }
  std::ifstream written(dir_ / "site/new.txt");
  std::string line;
  EXPECT_TRUE(std::getline(written, line) && line == "probe");
}

// Documents reach the site as open descriptors: those survive the runner and stay usable,
// though their files are not in the box.
TEST_F(BoxLive, HandedDescriptorsStayOpen) {
  std::string document = dir_.write("document.pdf", "%PDF-1.4");
  Box box = newBox(FZ_BOX_PROBE);
  box.startThrough(FZ_BOX_RUNNER);
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec 3<\"$1\"; shift; exec \"$@\"", "sh",
                                   document};
  for (const std::string& arg : box.boxedArgv({"fd", "3"}))
    argv.push_back(arg);
  EXPECT_EQ(firstLine(runCollected(argv, kLimit).output), "ok");
  EXPECT_EQ(probe(&box, {"read", document}).substr(0, 8), "refused:");
}

TEST_F(BoxLive, LoadingModulesIsRefused) {
  Box box = newBox(FZ_BOX_PROBE);
  box.startThrough(FZ_BOX_RUNNER);
  EXPECT_EQ(probe(&box, {"module"}).substr(0, 8), "refused:");
}

// The media server's box sends UDP and binds any port, but reaches no TCP port.
TEST_F(BoxLive, TheMediaServerBoxBindsAndSendsButDoesNotConnect) {
  Listener listener;
  Box box = boxFor("mediamtx", FZ_BOX_PROBE, {dir_.path().string(), 8765});
  box.startThrough(FZ_BOX_RUNNER);
  EXPECT_EQ(probe(&box, {"bind", std::to_string(freePort())}), "ok");
  EXPECT_EQ(probe(&box, {"udp", std::to_string(freePort())}), "ok");
  EXPECT_EQ(probe(&box, {"write", dir_ / "mediamtx.yml"}), "ok");
  EXPECT_EQ(probe(&box, {"connect", std::to_string(listener.port())}).substr(0, 8), "refused:");
}

TEST_F(BoxLive, ArgvBoxesWhileSandboxingAndNotWhenSwitchedOff) {
  dir_.write("outside", "secret");
  Box box = newBox(FZ_BOX_PROBE);
  box.startThrough(FZ_BOX_RUNNER);
  ASSERT_TRUE(sandboxing());
  Started boxed = box.command({"read", dir_ / "outside"});
  ASSERT_TRUE(boxed.process) << boxed.error;
  EXPECT_EQ(firstLine(boxed.process->readAll(Pipe::output)).substr(0, 8), "refused:");
  EXPECT_EQ(boxed.process->wait(kLimit).code, 1);

  setNoSandbox(true);
  Started plain = box.command({"read", dir_ / "outside"});
  setNoSandbox(false);
  ASSERT_TRUE(plain.process) << plain.error;
  EXPECT_EQ(firstLine(plain.process->readAll(Pipe::output)), "ok");
}

TEST_F(BoxLive, TheRunnerFailsClosed) {
  Box box = newBox(FZ_BOX_PROBE);
  box.startThrough(FZ_BOX_RUNNER);
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::string message;
  };
  std::vector<std::string> outsider = box.boxedArgv({});
  outsider[4] = "/usr/bin/true";
  const std::vector<Case> cases = {
      {"rules that don't parse",
       {FZ_BOX_RUNNER, "--box", "fizzmoot-box 1\nread relative", "--", FZ_BOX_PROBE, "keyring"},
       "fizzmoot box: bad box rule: read relative"},
      {"no program", {FZ_BOX_RUNNER, "--box", "fizzmoot-box 1", "--"}, "fizzmoot box: usage:"},
      {"a program outside the box", outsider,
       "fizzmoot box: can't run /usr/bin/true: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Collected run = runCollected(c.argv, kLimit);
    EXPECT_EQ(run.status.code, 126);
    EXPECT_EQ(run.output.substr(0, c.message.size()), c.message) << run.output;
  }
}

class BoxedFfmpeg : public BoxLive {
 protected:
  void SetUp() override {
    BoxLive::SetUp();
    if (IsSkipped()) return;
    ffmpeg_ = realPath("/usr/bin/ffmpeg");
    if (::access(ffmpeg_.c_str(), X_OK) != 0) GTEST_SKIP() << "no /usr/bin/ffmpeg";
    input_ = dir_ / "media/clip.mp4";
    std::filesystem::create_directories(dir_ / "media");
    std::filesystem::create_directories(dir_ / "out");
    Collected made =
        runCollected({ffmpeg_, "-v", "error", "-f", "lavfi", "-i",
                      "testsrc=size=160x120:rate=10:duration=1", "-pix_fmt", "yuv420p", input_},
                     kLimit);
    ASSERT_TRUE(made.status.success()) << made.output;
  }

  // ffmpeg, boxed, draws a text over the input (fonts must be readable) into `output`,
  // granted the writable paths.
  Collected encode(const std::string& output, const std::vector<std::string>& writable) {
    std::vector<std::string> args = {
        "-v", "error", "-y", "-i", input_, "-vf", "drawtext=text=Party", "-t", "0.5", output};
    Box box = ffmpegBox(ffmpeg_, writable, args);
    box.startThrough(FZ_BOX_RUNNER);
    return runCollected(box.boxedArgv(args), kLimit);
  }

  std::string ffmpeg_;
  std::string input_;
};

TEST_F(BoxedFfmpeg, ReadsItsInputAndWritesTheGrantedOutput) {
  std::string output = dir_ / "out/clip.mkv";
  Collected run = encode(output, {dir_ / "out"});
  EXPECT_TRUE(run.status.success()) << run.output;
  std::error_code ec;
  EXPECT_GT(std::filesystem::file_size(output, ec), 0u) << ec.message();
}

// The encoder reaches the RTSP port it publishes to, and no other.
TEST_F(BoxedFfmpeg, ReachesOnlyItsRtspPort) {
  Listener rtsp, other;
  std::string url = fmt::format("rtsp://127.0.0.1:{}/live", rtsp.port());
  auto run = [&](const std::vector<std::string>& args) {
    Box box = ffmpegBox(ffmpeg_, {}, args);
    box.startThrough(FZ_BOX_RUNNER);
    return runCollected(box.boxedArgv(args), kLimit);
  };
  auto heard = std::async(std::launch::async, [&] { return rtsp.firstBytes(10000); });
  run({"-v", "error", "-re", "-i", input_, "-f", "rtsp", "-rtsp_transport", "tcp", url});
  EXPECT_EQ(heard.get().rfind("OPTIONS " + url, 0), 0u);

  std::string elsewhere = fmt::format("tcp://127.0.0.1:{}", other.port());
  Collected refused = run({"-v", "error", "-i", elsewhere, "-f", "null", "-"});
  EXPECT_FALSE(refused.status.success());
  EXPECT_NE(refused.output.find("Permission denied"), std::string::npos) << refused.output;
  EXPECT_EQ(other.firstBytes(0), "");
}

TEST_F(BoxedFfmpeg, CannotWriteWhereItWasNotAllowed) {
  std::string output = dir_ / "media/stolen.mkv";
  Collected run = encode(output, {dir_ / "out"});
  EXPECT_FALSE(run.status.success());
  EXPECT_NE(run.output.find("Permission denied"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace fz
