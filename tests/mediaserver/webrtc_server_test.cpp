// The WebRTC listener in process, on loopback, with a viewer of our own: playback, NACK,
// and bad input on the shared UDP port and the WHEP endpoint that must not disturb it.
#include "mediaserver/server.h"
#include "mediaserver/webrtc/stun.h"
#include "mediaserver/webrtc/test_viewer.h"
#include "mediaserver/webrtc/webrtc_session.h"
#include "mediaserver/core/log.h"
#include "mediaserver/media/opus.h"

#include "mediaserver/clip_fixture.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <thread>

namespace fz::mediaserver::webrtc {
namespace {

using namespace std::chrono_literals;
using fz::mediaserver::testing::TempDir;
using fz::mediaserver::testing::makeClip;

// ctest runs each test case as a process of its own, two at a time: every case gets ports
// of its own (from its name), so that cases running side by side don't meet.
uint16_t portBase() {
  // Each case in this list gets its own block of ten ports starting at 47100, and a name not in
  // the list gets 47190. For example, RefusesBadOffers is index 2, so it uses HTTP on 47120, UDP
  // on 47121 and STUN on 47122.
  static const char* kCases[] = {"ViewerGetsTheLoopAndRetransmissions",
                                 "BadInputOnTheSharedPortLeavesSessionsAlone", "RefusesBadOffers",
                                 "SessionsThatNeverConnectAreCleanedUp",
                                 "LearnsTheReflexiveAddressFromTheStunServer",
                                 "SilentIceTcpConnectionsAreClosed"};
  // The running test's name picks the block, so this only works when called from inside a test.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  for (size_t i = 0; i < std::size(kCases); ++i)
    if (name == kCases[i]) return static_cast<uint16_t>(47100 + 10 * i);
  return 47190;
}
uint16_t httpPort() {
  return portBase();
}
uint16_t udpPort() {
  // The WebRTC UDP port is one above the HTTP port, and the fake STUN server's port is two above
  // it.
  return static_cast<uint16_t>(portBase() + 1);
}
uint16_t stunPort() {
  return static_cast<uint16_t>(portBase() + 2);
}

// A UDP socket on loopback for sending odd packets and playing a STUN server.
struct UdpPeer {
  int fd;
  // Port 0 lets the system choose a free port. A given port lets the socket stand in for a server
  // that the media server sends to.
  explicit UdpPeer(uint16_t bindPort = 0) {
    fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(bindPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ~UdpPeer() { ::close(fd); }
  // Sends one datagram to the given port on loopback.
  void sendTo(uint16_t port, std::span<const uint8_t> data) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // One datagram within the time, or nothing.
  std::optional<Bytes> receive(int ms, sockaddr_in* from = nullptr) {
    // Waits up to ms milliseconds, and gives nullopt on a timeout or a poll error.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return std::nullopt;
    // 2048 bytes hold any datagram these tests expect, and the buffer is cut to the size actually
    // received.
    Bytes data(2048);
    socklen_t length = sizeof(sockaddr_in);
    sockaddr_in ignored{};
    ssize_t n = ::recvfrom(fd, data.data(), data.size(), 0,
                           reinterpret_cast<sockaddr*>(from ? from : &ignored), &length);
    if (n < 0) return std::nullopt;
    data.resize(size_t(n));
    return data;
  }
};

class WebRtcServerTest : public ::testing::Test {
 protected:
  // One clip serves the whole suite: makeClip writes a two-second file that every case's config
  // plays as its standby.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    clip_ = new std::string(makeClip(*dir_, "standby.mp4", 2));
  }
  static void TearDownTestSuite() {
    delete clip_;
    delete dir_;
  }

  void SetUp() override {
    setLogLevel(LogLevel::warn);
    // A short handshake timeout lets the cleanup cases see sessions close within seconds, and
    // TearDown puts back 20 s.
    WebRtcSession::handshakeTimeout = 1500ms;
    // Only WebRTC is on, and UDP and ICE-TCP share one port number. The STUN server is the test's
    // own UdpPeer, loopback users may publish and read, and the path live loops the clip while no
    // one publishes.
    std::string yaml = fmt::format(
        "logLevel: warn\napi: no\nrtsp: no\nhls: no\nwebrtc: yes\n"
        "webrtcAddress: 127.0.0.1:{}\nwebrtcLocalUDPAddress: 127.0.0.1:{}\n"
        "webrtcLocalTCPAddress: 127.0.0.1:{}\n"
        "webrtcIPsFromInterfaces: no\n"
        "webrtcAdditionalHosts: [127.0.0.1]\n"
        "webrtcICEServers2: [{{url: 'stun:127.0.0.1:{}'}}]\n"
        "authInternalUsers:\n  - user: any\n    pass:\n    ips: ['127.0.0.1']\n"
        "    permissions: [{{action: publish}}, {{action: read}}]\n"
        "paths:\n  live:\n    source: publisher\n    alwaysAvailable: yes\n"
        "    alwaysAvailableFile: '{}'\n",
        httpPort(), udpPort(), udpPort(), stunPort(), *clip_);
    ServerConfig config;
    ASSERT_EQ(parseConfigText(yaml, config), "");
    server_ = std::make_unique<MediaServer>(io_, std::move(config));
    ASSERT_EQ(server_->start(), "");
    // The server runs on its own thread while the test body talks to it over sockets.
    thread_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    // stop runs on the io thread, where the server's handlers run. io_.stop then lets run return
    // so the thread can be joined.
    boost::asio::post(io_, [this] {
      server_->stop();
      io_.stop();
    });
    if (thread_.joinable()) thread_.join();
    // The server is destroyed only after its thread has ended.
    server_.reset();
    WebRtcSession::handshakeTimeout = std::chrono::seconds(20);
  }

  // Reads for a while, keeping consent.
  static void play(TestViewer& viewer, std::chrono::milliseconds time) {
    // Polls the viewer in slices of at most 20 ms until the time is up, and sends keepAlive every
    // half second.
    auto end = std::chrono::steady_clock::now() + time;
    auto lastCheck = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{viewer.fd(), POLLIN, 0};
      ::poll(&p, 1, 20);
      viewer.poll();
      if (std::chrono::steady_clock::now() - lastCheck > 500ms) {
        viewer.keepAlive();
        lastCheck = std::chrono::steady_clock::now();
      }
    }
  }

  static TempDir* dir_;
  static std::string* clip_;
  // Concurrency hint 1, matching the single thread that runs it.
  boost::asio::io_context io_{1};
  std::unique_ptr<MediaServer> server_;
  std::thread thread_;
};
TempDir* WebRtcServerTest::dir_ = nullptr;
std::string* WebRtcServerTest::clip_ = nullptr;

TEST_F(WebRtcServerTest, ViewerGetsTheLoopAndRetransmissions) {
  TestViewer viewer;
  ASSERT_EQ(viewer.connect(httpPort(), "live"), "");
  // The Location header names the session, and the PATCH and DELETE requests below use it.
  EXPECT_TRUE(viewer.location().starts_with("/live/whep/"));
  play(viewer, 2500ms);
  EXPECT_GT(viewer.videoPackets, 30u);
  EXPECT_GT(viewer.audioPackets, 30u);
  EXPECT_GE(viewer.keyFrames, 1u);  // it started at a key frame, SPS first
  EXPECT_EQ(viewer.undecryptable, 0u);
  ASSERT_FALSE(viewer.lastSequences.empty());

  // A lost packet, asked for with a NACK, comes again from the cache.
  viewer.dropNext = true;
  play(viewer, 200ms);
  ASSERT_TRUE(viewer.droppedSequence);
  // The sequence number the viewer dropped on purpose is the one to ask for again.
  uint16_t asked = *viewer.droppedSequence;
  uint32_t media = viewer.videoSsrc;
  // A generic NACK (RTCP payload type 205, format 1) of four 32-bit words: sender SSRC 1, the
  // video SSRC, then the lost sequence number with an empty bitmask, so exactly one packet is
  // requested.
  Bytes nack{0x81, 205, 0, 3, 0, 0, 0, 1, uint8_t(media >> 24), uint8_t(media >> 16),
             uint8_t(media >> 8), uint8_t(media), uint8_t(asked >> 8), uint8_t(asked), 0, 0};
  viewer.sendRtcp(nack);
  play(viewer, 300ms);
  // The resent packet must reach the viewer and still decrypt.
  EXPECT_TRUE(viewer.recovered);
  EXPECT_EQ(viewer.undecryptable, 0u);
  // PLI and FIR are taken (and only logged).
  viewer.sendRtcp(Bytes{0x81, 206, 0, 2, 0, 0, 0, 1, uint8_t(media >> 24), uint8_t(media >> 16),
                        uint8_t(media >> 8), uint8_t(media)});

  std::string body;
  // A trickled candidate is accepted with 204 No Content.
  EXPECT_EQ(httpExchange(httpPort(), "PATCH", viewer.location(), "application/trickle-ice-sdpfrag",
                         "a=candidate:1 1 udp 1 127.0.0.1 9 typ host\r\n", body),
            204);
  EXPECT_EQ(httpExchange(httpPort(), "DELETE", viewer.location(), "text/plain", "", body), 200);
  // The first DELETE ends the session, so a second one finds nothing.
  EXPECT_EQ(httpExchange(httpPort(), "DELETE", viewer.location(), "text/plain", "", body), 404);
}

TEST_F(WebRtcServerTest, BadInputOnTheSharedPortLeavesSessionsAlone) {
  TestViewer viewer;
  ASSERT_EQ(viewer.connect(httpPort(), "live"), "");
  play(viewer, 500ms);
  // The ufrag is the 16 characters following the 12-character a=ice-ufrag: in the server's answer.
  std::string ufrag = viewer.answer().substr(viewer.answer().find("a=ice-ufrag:") + 12, 16);

  UdpPeer attacker;
  // A check for the session with a wrong password: 401, and no admission.
  stun::Builder wrong(stun::kBindingRequest, stun::randomTransaction());
  // The known local ufrag finds the session, so the wrong key passed to finish is what must be
  // refused.
  wrong.addString(stun::kAttrUsername, ufrag + ":whoever");
  attacker.sendTo(udpPort(), wrong.finish("not the password"));
  auto reply = attacker.receive(1000);
  ASSERT_TRUE(reply);
  auto parsed = stun::parse(*reply);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->type, stun::kBindingError);
  EXPECT_EQ(parsed->errorCode, 401);
  // An unknown USERNAME: dropped without an answer.
  stun::Builder unknown(stun::kBindingRequest, stun::randomTransaction());
  unknown.addString(stun::kAttrUsername, "nobody:whoever");
  attacker.sendTo(udpPort(), unknown.finish("x"));
  // No reply within 300 ms counts as dropped.
  EXPECT_FALSE(attacker.receive(300));

  // A flood of junk of every kind (STUN, DTLS, SRTP first bytes, truncated records).
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Lengths run from 1 to 1200 bytes, with random contents.
    Bytes junk(1 + random() % 1200);
    for (auto& b : junk) b = uint8_t(random());
    static const uint8_t kFirst[] = {0, 1, 22, 23, 128, 129, 144, 200, 255};
    // The first byte cycles through the nine values in turn, i % 9, so each kind is sent over two
    // thousand times.
    junk[0] = kFirst[i % 9];
    attacker.sendTo(udpPort(), junk);
  }
  // The viewer plays on, with nothing it can't decrypt.
  uint64_t before = viewer.videoPackets;
  play(viewer, 1000ms);
  // More than 20 new video packets in a second show the session went on untouched.
  EXPECT_GT(viewer.videoPackets, before + 20);
  EXPECT_EQ(viewer.undecryptable, 0u);
}

TEST_F(WebRtcServerTest, RefusesBadOffers) {
  std::string body;
  // An offer must come as application/sdp; any other content type gets 415.
  EXPECT_EQ(httpExchange(httpPort(), "POST", "/live/whep", "text/plain", "v=0", body), 415);
  std::string garbage(64 * 1024, 'x');
  // 64 KiB of bytes from a fixed formula, which cannot be read as SDP.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919) % 251);
  EXPECT_EQ(httpExchange(httpPort(), "POST", "/live/whep", "application/sdp", garbage, body), 400);
  std::string audioOnly =
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
      "a=ice-ufrag:abcd\r\na=ice-pwd:abcdefghijklmnopqrstuvwx\r\na=fingerprint:sha-256 AA\r\n"
      "a=setup:actpass\r\na=mid:0\r\na=recvonly\r\na=rtcp-mux\r\na=rtpmap:111 opus/48000/2\r\n";
  EXPECT_EQ(httpExchange(httpPort(), "POST", "/live/whep", "application/sdp", audioOnly, body), 400);
  // The refusal text tells the client that an H.264 video track is needed.
  EXPECT_NE(body.find("H.264"), std::string::npos) << body;
  std::string vp8 = audioOnly;
  // 31 and 25 are the lengths of the replaced lines, which turns the offer into one with a single
  // VP8 video track.
  vp8.replace(vp8.find("m=audio 9 UDP/TLS/RTP/SAVPF 111"), 31, "m=video 9 UDP/TLS/RTP/SAVPF 96");
  vp8.replace(vp8.find("a=rtpmap:111 opus/48000/2"), 25, "a=rtpmap:96 VP8/90000");
  EXPECT_EQ(httpExchange(httpPort(), "POST", "/live/whep", "application/sdp", vp8, body), 400);
  // An unknown path and an unknown endpoint on a known path both give 404.
  EXPECT_EQ(httpExchange(httpPort(), "POST", "/nothere/whep", "application/sdp", vp8, body), 404);
  EXPECT_EQ(httpExchange(httpPort(), "POST", "/live/other", "application/sdp", vp8, body), 404);
  // WHIP without Opus.
  EXPECT_EQ(httpExchange(httpPort(), "POST", "/live/whip", "application/sdp", vp8, body), 400);
}

TEST_F(WebRtcServerTest, SessionsThatNeverConnectAreCleanedUp) {
  TestViewer viewer;
  // Only the POST: no ICE, no DTLS.
  EXPECT_EQ(viewer.connect(httpPort(), "live", 0ms), "offer only");
  ASSERT_FALSE(viewer.location().empty());
  std::string body;
  // The session exists from the POST on, so PATCH succeeds until the timeout removes it.
  EXPECT_EQ(httpExchange(httpPort(), "PATCH", viewer.location(), "application/trickle-ice-sdpfrag", "", body), 204);
  std::this_thread::sleep_for(2500ms);  // handshakeTimeout is 1.5 s here (20 s in service)
  // Once the session has been removed for never connecting, its Location is unknown.
  EXPECT_EQ(httpExchange(httpPort(), "PATCH", viewer.location(), "application/trickle-ice-sdpfrag", "", body), 404);
}

TEST_F(WebRtcServerTest, LearnsTheReflexiveAddressFromTheStunServer) {
  // The test plays the STUN server named in the config. The request is awaited before any viewer
  // connects, so the server must send it without any viewer.
  UdpPeer stunServer(stunPort());
  sockaddr_in from{};
  auto request = stunServer.receive(3000, &from);
  ASSERT_TRUE(request);
  auto parsed = stun::parse(*request);
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->type, stun::kBindingRequest);
  EXPECT_EQ(ntohs(from.sin_port), udpPort());  // asked from the shared ICE port
  stun::Builder reply(stun::kBindingSuccess, parsed->transaction);
  // The reply gives an address of the test's choosing, which must then show up as a
  // server-reflexive candidate.
  reply.addXorMappedAddress(boost::asio::ip::udp::endpoint(boost::asio::ip::make_address("203.0.113.5"), 41189));
  Bytes bytes = reply.finish("");
  ::sendto(stunServer.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
  // Gives the server time to take in the reply before the offer is made.
  std::this_thread::sleep_for(300ms);
  TestViewer viewer;
  ASSERT_EQ(viewer.connect(httpPort(), "live"), "");
  EXPECT_NE(viewer.answer().find(" 203.0.113.5 41189 typ srflx"), std::string::npos) << viewer.answer();
}

TEST_F(WebRtcServerTest, SilentIceTcpConnectionsAreClosed) {
  // A raw TCP client on the ICE-TCP port that never completes a handshake.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(udpPort());  // ICE-TCP shares the number with the UDP port
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A framed junk packet and a framed binding request nobody knows: no answer, no admission.
  uint8_t junk[] = {0, 4, 0x80, 0x60, 0, 1};
  ::send(fd, junk, sizeof junk, MSG_NOSIGNAL);
  pollfd p{fd, POLLIN, 0};
  // The socket becomes readable when the server closes it, which must happen within 3.5 s.
  ASSERT_EQ(::poll(&p, 1, 3500), 1);  // closed after handshakeTimeout (1.5 s here)
  char byte;
  // recv returning 0 means an orderly close from the server, not data.
  EXPECT_EQ(::recv(fd, &byte, 1, 0), 0);
  ::close(fd);
}

}  // namespace
}  // namespace fz::mediaserver::webrtc
