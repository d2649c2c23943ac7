// Plays a clip over and over in real time, with timestamps that keep counting up.
#pragma once

#include "mediaserver/media/mp4_reader.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>

namespace fz::mediaserver {

class StandbyLoop {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // Called on the media thread from the loop's timer, one frame at a time in
    // presentation order. The first frame after start() is a key frame at pts 0 (video).
    // May call stop() on the loop.
    virtual void onStandbyFrame(const FramePtr& frame) = 0;
  };

  // listener owns this loop and outlives it.
  StandbyLoop(boost::asio::io_context& io, std::shared_ptr<const Mp4Clip> clip, Listener& listener);
  ~StandbyLoop();

  const StreamDescription& description() const { return clip_->description; }

  // Starts from the clip's beginning with timestamps from 0, paced by the clock.
  void start();
  void stop();
  bool running() const { return running_; }

 private:
  void scheduleNext();
  void onTimer(const boost::system::error_code& error);
  int64_t dueMicros() const;

  std::shared_ptr<const Mp4Clip> clip_;
  Listener& listener_;
  boost::asio::steady_timer timer_;
  std::chrono::steady_clock::time_point startedAt_;
  bool running_ = false;
  size_t next_ = 0;
  int64_t round_ = 0;
  uint64_t generation_ = 0;  // makes timer completions of an earlier start() harmless
};

}  // namespace fz::mediaserver
