// Turns a path's frames into LL-HLS: fMP4 parts, segments made of parts, playlists, and
// requests held until the part they wait for exists (blocking playlist reload).
#pragma once

#include "mediaserver/core/config.h"
#include "mediaserver/hls/fmp4.h"
#include "mediaserver/hls/playlist.h"
#include "mediaserver/hls/sound_timeline.h"
#include "mediaserver/http/http_server.h"
#include "mediaserver/media/path.h"

#include <boost/asio/steady_timer.hpp>

#include <functional>
#include <list>
#include <map>
#include <memory>

namespace fz::mediaserver {

class HlsMuxer : public PathReader {
 public:
  class Owner {
   public:
    virtual ~Owner() = default;
    // The path lost its source: the muxer is done. Called on the media thread from inside
    // onSourceLost; the owner must destroy the muxer later (posted), not synchronously.
    virtual void muxerEnded(HlsMuxer& muxer) = 0;
  };

  // path and owner outlive the muxer (the owner removes it before a path can go).
  HlsMuxer(boost::asio::io_context& io, const ServerConfig& config, Path& path, Owner& owner);
  ~HlsMuxer() override;

  const std::string& pathName() const { return pathName_; }
  std::chrono::steady_clock::time_point lastRequest() const { return lastRequest_; }

  // Serves one file of the muxer ("index.m3u8", "stream.m3u8", "init0.mp4", "seg3.mp4",
  // "part17.mp4"), now or once what it asks for exists.
  void serve(const std::string& file, const HttpRequest& request, HttpRespond respond);

  // PathReader
  void onFrame(const FramePtr& frame) override;
  void onSourceLost() override;
  const char* readerType() const override { return "hlsMuxer"; }
  std::string readerId() const override { return ""; }

  static constexpr size_t kMaxWaiting = 1000;
  static constexpr size_t kMaxPendingFrames = 2000;

 private:
  struct Waiter {
    uint64_t id = 0;
    std::function<bool()> ready;
    std::function<void()> answer;
    std::function<void()> expire;
    std::unique_ptr<boost::asio::steady_timer> timer;
  };

  void startSegment(const FramePtr& first, bool discontinuity);
  void closePart(int64_t endVideoPts);
  void closeSegment();
  void afterNewPart();
  void wait(std::chrono::milliseconds limit, std::function<bool()> ready,
            std::function<void()> answer, std::function<void()> expire);
  bool hasPlaylist() const;
  const HlsPart* findPart(uint64_t index) const;
  const HlsSegment* findSegment(uint64_t sequence) const;
  void servePlaylist(const HttpRequest& request, HttpRespond respond);
  std::string playlistText() const;
  std::string multivariantText() const;

  boost::asio::io_context& io_;
  const ServerConfig& config_;
  Path& path_;
  Owner& owner_;
  std::string pathName_;
  bool ended_ = false;

  // Media state.
  bool started_ = false;
  StreamDescription description_;
  Bytes currentSps_;
  uint32_t initVersion_ = 0;
  std::map<uint32_t, SharedBytes> inits_;
  std::deque<HlsSegment> segments_;
  uint64_t nextSequence_ = 0;
  uint64_t nextPartIndex_ = 0;
  uint32_t fragmentNumber_ = 1;
  uint64_t discontinuitySequence_ = 0;
  int64_t segmentStartPts_ = 0;  // video clock
  int64_t partStartPts_ = 0;
  int64_t lastVideoStep_ = 3000;
  std::vector<FramePtr> partVideo_;
  SoundTimeline sound_;
  std::deque<FramePtr> pendingAudio_;  // laid by sound_, not yet in a part
  uint64_t peakBitrate_ = 0;
  bool haveEpoch_ = false;
  std::chrono::system_clock::time_point epoch_;  // the wall time of epochPts_
  int64_t epochPts_ = 0;

  std::list<Waiter> waiting_;
  uint64_t nextWaiter_ = 0;
  std::chrono::steady_clock::time_point lastRequest_;
};

}  // namespace fz::mediaserver
