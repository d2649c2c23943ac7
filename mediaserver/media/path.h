// A path ("live", "call-…"): its current source, its standby loop and its readers.
//
// Everything here runs on the media thread (the one io_context thread); nothing locks.
// A source is either the publisher (RTSP now, WHIP later) or the standby loop. Readers
// (RTSP players, the HLS muxer, WHEP sessions) see one stream with continuous timestamps:
// when the source changes, the new one takes over at its first key frame, its timestamps
// shifted so that they follow on from the last frame sent.
#pragma once

#include "mediaserver/core/config.h"
#include "mediaserver/media/frame.h"
#include "mediaserver/media/standby_loop.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace fz::mediaserver {

class PathReader {
 public:
  virtual ~PathReader() = default;
  // A frame for the reader, on the media thread; frames of each track come in order with
  // rising timestamps. The reader must not block; it may remove itself from the path.
  virtual void onFrame(const FramePtr& frame) = 0;
  // The path has no source any more (its publisher left and it has no standby). Called on the
  // media thread; the reader is removed from the path before this call and should end.
  virtual void onSourceLost() = 0;
  virtual const char* readerType() const = 0;  // "rtspSession", "hlsMuxer", "webRTCSession"
  virtual std::string readerId() const = 0;
};

class PathPublisher {
 public:
  virtual ~PathPublisher() = default;
  // Another publisher took the path over. Called synchronously inside Path::addPublisher,
  // after this publisher was removed: it must not call the path again and should end itself.
  virtual void onReplaced() = 0;
  virtual const char* sourceType() const = 0;  // "rtspSession", "webRTCSession"
  virtual std::string sourceId() const = 0;
};

class Path : private StandbyLoop::Listener {
 public:
  Path(boost::asio::io_context& io, std::string name, const PathConfig& config,
       std::shared_ptr<const Mp4Clip> standbyClip);
  ~Path() override;

  const std::string& name() const { return name_; }
  const PathConfig& config() const { return config_; }

  // Returns an error text when the path keeps its current publisher.
  std::string addPublisher(PathPublisher& publisher, const StreamDescription& description);
  void removePublisher(PathPublisher& publisher);
  void publisherFrame(PathPublisher& publisher, const FramePtr& frame);

  void addReader(PathReader& reader);
  void removeReader(PathReader& reader);

  // A publisher is present.
  bool online() const { return publisher_ != nullptr; }
  // Readers can read: a publisher or the standby loop feeds the path.
  bool available() const { return publisher_ != nullptr || standby_ != nullptr; }
  bool idle() const { return !available() && readers_.empty(); }

  // The tracks readers get: those of the source that plays now.
  const StreamDescription& description() const { return description_; }
  const PathPublisher* publisher() const { return publisher_; }
  std::vector<const PathReader*> readers() const;
  std::chrono::system_clock::time_point onlineSince() const { return onlineSince_; }
  std::chrono::system_clock::time_point availableSince() const { return availableSince_; }
  uint64_t bytesReceived() const { return bytesReceived_; }

 private:
  enum class Source { none, standby, publisher };

  void onStandbyFrame(const FramePtr& frame) override;
  void sourceFrame(Source from, const FramePtr& frame);
  void takeOver(Source source, const FramePtr& first);
  void deliver(const FramePtr& frame);
  void learnParameterSets(const Frame& frame);

  std::string name_;
  PathConfig config_;
  std::unique_ptr<StandbyLoop> standby_;
  PathPublisher* publisher_ = nullptr;  // owned by its session, which removes itself first
  StreamDescription publisherDescription_;
  StreamDescription description_;

  Source active_ = Source::none;   // whose frames readers get now
  Source pending_ = Source::none;  // takes over at its next key frame
  // Timing in kCommonClockRate ticks; the offset is a whole number of both track clocks.
  int64_t offset_ = 0;  // added to the active source's timestamps
  bool sentAny_ = false;
  int64_t lastVideo_ = 0;
  int64_t lastVideoStep_ = kCommonClockRate / 30;
  int64_t audioEnd_ = 0;
  bool sentVideo_ = false;

  std::vector<PathReader*> readers_;  // each reader removes itself before it goes away
  bool dispatching_ = false;
  std::chrono::system_clock::time_point onlineSince_{};
  std::chrono::system_clock::time_point availableSince_{};
  uint64_t bytesReceived_ = 0;
};

}  // namespace fz::mediaserver
