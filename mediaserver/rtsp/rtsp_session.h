// One RTSP connection over TCP: a publisher (ANNOUNCE, SETUP, RECORD) or a reader
// (DESCRIBE, SETUP, PLAY), with RTP and RTCP interleaved on the same connection.
#pragma once

#include "mediaserver/core/config.h"
#include "mediaserver/media/path_manager.h"
#include "mediaserver/rtp/h264_depacketizer.h"
#include "mediaserver/rtsp/rtsp_message.h"
#include "mediaserver/rtsp/sdp.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <deque>
#include <memory>

namespace fz::mediaserver {

class RtspSession : public std::enable_shared_from_this<RtspSession>,
                    public PathPublisher,
                    public PathReader {
 public:
  class Owner {
   public:
    virtual ~Owner() = default;
    // Called on the media thread when the session has closed; must not call back in.
    virtual void sessionClosed(const std::string& id) = 0;
  };

  // config, paths and owner belong to the server that creates sessions and outlive them.
  RtspSession(boost::asio::ip::tcp::socket socket, const ServerConfig& config, PathManager& paths,
              Owner& owner, std::string id);
  ~RtspSession() override;

  void start();
  void close(std::string_view reason);

  // PathPublisher
  void onReplaced() override;
  const char* sourceType() const override { return "rtspSession"; }
  std::string sourceId() const override { return id_; }
  // PathReader
  void onFrame(const FramePtr& frame) override;
  void onSourceLost() override;
  const char* readerType() const override { return "rtspSession"; }
  std::string readerId() const override { return id_; }

  // Limits on what a client can make us hold.
  static constexpr size_t kMaxReadBuffer = 256 * 1024;
  static constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;
  static constexpr size_t kMaxRtpPayload = 1400;

 private:
  enum class State { initial, announced, recordReady, recording, playReady, playing };

  // Network I/O.
  void doRead();
  void onRead(const boost::system::error_code& error, size_t bytes);
  void processInput();
  void armIdleTimer();
  void enqueue(SharedBytes bytes);
  // Stops reading and closes once everything queued has been written.
  void closeWhenSent(std::string reason);
  void doWrite();
  void onWrite(const boost::system::error_code& error);

  // Requests.
  void handleRequest(const RtspRequest& request);
  RtspResponse answer(const RtspRequest& request);
  RtspResponse onDescribe(const RtspRequest& request);
  RtspResponse onAnnounce(const RtspRequest& request);
  RtspResponse onSetup(const RtspRequest& request);
  RtspResponse onPlay(const RtspRequest& request);
  RtspResponse onRecord(const RtspRequest& request);
  std::optional<RtspResponse> checkAccess(const RtspRequest& request, std::string_view action,
                                          const std::string& pathName);
  std::string sessionHeader() const;

  // Media (rtsp_session_media.cpp).
  void onInterleaved(uint8_t channel, std::span<const uint8_t> payload);
  void onPublisherRtp(int track, const RtpPacket& packet);
  int64_t publisherPts(int track, uint32_t timestamp);
  void sendFrame(const FramePtr& frame);

  boost::asio::ip::tcp::socket socket_;
  boost::asio::ip::address peer_;
  const ServerConfig& config_;
  PathManager& paths_;
  Owner& owner_;
  std::string id_;
  boost::asio::steady_timer idleTimer_;
  boost::asio::steady_timer writeTimer_;

  Bytes input_;
  std::array<uint8_t, 16 * 1024> readChunk_{};
  std::deque<SharedBytes> output_;
  size_t queuedBytes_ = 0;
  bool writing_ = false;
  bool closed_ = false;
  std::string closeReason_;  // set once the session is to end after its last write

  State state_ = State::initial;
  std::string pathName_;
  Path* path_ = nullptr;  // set while registered with the path as publisher or reader

  // Publishing.
  Sdp announced_;
  AnnouncedTracks tracks_;
  std::array<int8_t, 256> channelTrack_{};  // RTP channel → 0 video, 1 audio, -1 none
  bool trackSetUp_[2] = {false, false};
  H264Depacketizer depacketizer_;
  ParameterSets parameterSets_;
  struct Timing {
    TimestampExtender extender;
    bool started = false;
    int64_t first = 0;
    int64_t alignTicks = 0;
  } timing_[2];
  std::chrono::steady_clock::time_point recordStart_;

  // Reading.
  StreamDescription described_;
  struct Outgoing {
    int channel = -1;  // RTP channel; RTCP uses the next one
    uint32_t ssrc = 0;
    uint16_t sequence = 0;
    uint32_t timestampBase = 0;
    uint32_t packets = 0;
    uint32_t octets = 0;
    std::optional<int64_t> lastReportMicros;
  } outgoing_[2];  // 0 video, 1 audio
  bool waitingForKeyFrame_ = true;
  bool warnedSlow_ = false;
  bool haveClockReference_ = false;
  int64_t referenceMicros_ = 0;
  int64_t referenceWallMicros_ = 0;
};

}  // namespace fz::mediaserver
