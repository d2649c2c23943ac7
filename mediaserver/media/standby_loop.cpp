/*
 * Replays a shared clip's frames in real time on a steady_timer, paced against the clock reading
 * taken at start(). Each frame is due at its own micros() plus round_ times the clip duration, so
 * timing never drifts from one round to the next. stop() bumps generation_, so a timer completion
 * already queued from an earlier run returns without touching state. onTimer sends every frame
 * that is due and then schedules the next one.
 */
#include "mediaserver/media/standby_loop.h"

namespace fz::mediaserver {

StandbyLoop::StandbyLoop(boost::asio::io_context& io, std::shared_ptr<const Mp4Clip> clip,
                         Listener& listener)
    : clip_(std::move(clip)), listener_(listener), timer_(io) {}

StandbyLoop::~StandbyLoop() {
  stop();
}

void StandbyLoop::start() {
  stop();
  running_ = true;
  next_ = 0;
  round_ = 0;
  startedAt_ = std::chrono::steady_clock::now();
  scheduleNext();
}

void StandbyLoop::stop() {
  if (!running_) return;
  running_ = false;
  ++generation_;
  timer_.cancel();
}

int64_t StandbyLoop::dueMicros() const {
  return clip_->frames[next_]->micros() + round_ * clip_->durationMicros;
}

void StandbyLoop::scheduleNext() {
  if (clip_->frames.empty()) return;
  timer_.expires_at(startedAt_ + std::chrono::microseconds(dueMicros()));
  timer_.async_wait([this, generation = generation_](const boost::system::error_code& error) {
    if (generation != generation_) return;
    onTimer(error);
  });
}

void StandbyLoop::onTimer(const boost::system::error_code& error) {
  if (error || !running_) return;
  auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - startedAt_)
                     .count();
  uint64_t generation = generation_;
  while (running_ && generation == generation_ && dueMicros() <= elapsed) {
    const FramePtr& source = clip_->frames[next_];
    // Moves pts forward by whole rounds in the frame's clock rate: in round 2 of a 10 s clip at
    // 90000 Hz this adds 2 * 10,000,000 * 90000 / 1,000,000 = 1,800,000 ticks.
    int64_t shift = round_ * clip_->durationMicros * source->clockRate() / 1000000;
    listener_.onStandbyFrame(
        makeFrame(source->kind, source->keyFrame, source->pts + shift, source->data));
    if (++next_ == clip_->frames.size()) {
      next_ = 0;
      ++round_;
    }
  }
  if (running_ && generation == generation_) scheduleNext();
}

}  // namespace fz::mediaserver
