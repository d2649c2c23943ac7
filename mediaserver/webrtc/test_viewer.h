// A small WHEP viewer of our own (ICE, DTLS and SRTP over one UDP socket) for the tests and
// the benchmark; Chromium proves interoperability, this one gives load and measurements.
// Blocking sockets; not used by the server itself.
#pragma once

#include "mediaserver/media/frame.h"
#include "mediaserver/webrtc/dtls.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace fz::mediaserver::webrtc {

// A blocking HTTP/1.1 exchange with 127.0.0.1:port; returns the status (0 on failure).
int httpExchange(uint16_t port, const std::string& method, const std::string& target,
                 const std::string& contentType, const std::string& body, std::string& replyBody,
                 std::string* location = nullptr);

class TestViewer {
 public:
  TestViewer();
  ~TestViewer();
  TestViewer(const TestViewer&) = delete;
  TestViewer& operator=(const TestViewer&) = delete;

  // POSTs an offer to /PATH/whep, checks ICE and completes DTLS; an error text on failure.
  // A zero timeout only POSTs the offer ("offer only").
  std::string connect(uint16_t httpPort, const std::string& pathName,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Reads what is waiting on the socket (non-blocking); returns the packets handled.
  int poll();
  // Sends a consent check (a binding request) to keep the session.
  void keepAlive();
  // Sends an SRTCP packet (e.g. a NACK).
  void sendRtcp(Bytes packet);
  int fd() const { return socket_; }
  const std::string& location() const { return location_; }
  const std::string& answer() const { return answer_; }

  struct Arrival {
    uint32_t timestamp;
    std::chrono::steady_clock::time_point when;
  };
  uint64_t videoPackets = 0, videoBytes = 0, audioPackets = 0, undecryptable = 0, keyFrames = 0;
  uint32_t videoSsrc = 0;
  std::vector<Arrival> frameEnds;  // marker packets of video frames
  std::vector<uint16_t> lastSequences;
  uint64_t repeats = 0;
  // Drops the next video packet unread, as if lost, and notes when it comes again.
  bool dropNext = false;
  std::optional<uint16_t> droppedSequence;
  bool recovered = false;  // packets whose sequence number came before (retransmissions)

 private:
  void handle(std::span<const uint8_t> datagram);
  void sendDatagram(std::span<const uint8_t> data);

  int socket_ = -1;
  std::string localUfrag_, localPwd_, remoteUfrag_, remotePwd_;
  std::string location_, answer_;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  std::string fingerprint_;
  SrtpContext in_, out_;
  bool connected_ = false;
};

}  // namespace fz::mediaserver::webrtc
