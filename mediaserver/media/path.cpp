/*
 * Keeps one continuous timeline for a path's readers while the source switches between the
 * publisher and the standby loop. Frames from both sources enter sourceFrame. A source that is not
 * active is ignored until it is pending and sends a frame it can start on; takeOver then sets
 * offset_ so its first frame follows the last one sent. sourceFrame adds offset_ to each frame,
 * re-anchors on clock jumps, drops video that goes backwards, learns SPS/PPS from key frames and
 * passes the result to deliver. deliver tolerates readers removing themselves mid-loop.
 */
#include "mediaserver/media/path.h"

#include "mediaserver/core/log.h"
#include "mediaserver/media/h264.h"
#include "mediaserver/media/opus.h"

#include <algorithm>

namespace fz::mediaserver {
namespace {

// A source whose clock jumps further than this is re-anchored after the last frame sent
// rather than followed, so a broken publisher cannot stretch a segment over hours.
constexpr int64_t kMaxForwardJump = 5 * kCommonClockRate;
// A video frame at least this far behind the last one re-anchors the offset instead of being
// dropped as out of order.
constexpr int64_t kMaxBackwardJump = kCommonClockRate;

// Offsets are whole milliseconds, so whole ticks of both track clocks and of the
// microseconds that browsers count in. Rounding down keeps the step at a switch within a
// frame's length; it stays far longer than the millisecond it can lose.
int64_t wholeOffset(int64_t ticks) {
  // Truncating division rounds negative values up, so one grain is subtracted: with grain G, -1.5G
  // truncates to -G and becomes -2G.
  constexpr int64_t kGrain = kCommonClockRate / 1000;
  int64_t rounded = ticks / kGrain * kGrain;
  if (rounded > ticks) rounded -= kGrain;
  return rounded;
}

}  // namespace

Path::Path(boost::asio::io_context& io, std::string name, const PathConfig& config,
           std::shared_ptr<const Mp4Clip> standbyClip)
    : name_(std::move(name)), config_(config) {
  // With a clip, the standby loop starts at once as the pending source, and readers get its
  // description until a publisher takes over.
  if (standbyClip) {
    standby_ = std::make_unique<StandbyLoop>(io, std::move(standbyClip),
                                             static_cast<StandbyLoop::Listener&>(*this));
    description_ = standby_->description();
    availableSince_ = std::chrono::system_clock::now();
    pending_ = Source::standby;
    standby_->start();
  }
}

Path::~Path() {
  if (standby_) standby_->stop();
}

std::string Path::addPublisher(PathPublisher& publisher, const StreamDescription& description) {
  if (publisher_) {
    if (!config_.overridePublisher) {
      return fmt::format("someone is already publishing to path '{}'", name_);
    }
    // publisher_ is cleared before onReplaced, so a removePublisher from the old publisher no
    // longer matches and is ignored.
    PathPublisher* previous = publisher_;
    publisher_ = nullptr;
    logInfo("[path {}] a new publisher replaces {} {}", name_, previous->sourceType(),
            previous->sourceId());
    previous->onReplaced();
  }
  if (!available()) availableSince_ = std::chrono::system_clock::now();
  publisher_ = &publisher;
  publisherDescription_ = description;
  onlineSince_ = std::chrono::system_clock::now();
  // The new publisher inherits no active role; it must take over at a key frame, and timing
  // continues from the last frame sent.
  if (active_ == Source::publisher) active_ = Source::none;
  pending_ = Source::publisher;
  logInfo("[path {}] publishing from {} {}", name_, publisher.sourceType(), publisher.sourceId());
  return "";
}

void Path::removePublisher(PathPublisher& publisher) {
  if (publisher_ != &publisher) return;
  publisher_ = nullptr;
  logInfo("[path {}] the publisher left", name_);
  if (active_ == Source::publisher) active_ = Source::none;
  if (pending_ == Source::publisher) pending_ = Source::none;
  // With a standby loop, readers stay connected, and the loop is restarted as pending unless it is
  // already active.
  if (standby_) {
    if (active_ != Source::standby) {
      pending_ = Source::standby;
      standby_->start();
    }
    return;
  }
  std::vector<PathReader*> readers;
  for (PathReader* reader : readers_) {
    if (reader) readers.push_back(reader);
  }
  // During deliver, slots are nulled rather than cleared so its index loop stays valid. Readers
  // are told of the loss only after they are off the list.
  if (dispatching_) {
    std::fill(readers_.begin(), readers_.end(), nullptr);
  } else {
    readers_.clear();
  }
  for (PathReader* reader : readers)
    reader->onSourceLost();
}

void Path::publisherFrame(PathPublisher& publisher, const FramePtr& frame) {
  if (publisher_ != &publisher) return;
  bytesReceived_ += frame->data ? frame->data->size() : 0;
  sourceFrame(Source::publisher, frame);
}

void Path::onStandbyFrame(const FramePtr& frame) {
  sourceFrame(Source::standby, frame);
}

void Path::sourceFrame(Source from, const FramePtr& frame) {
  if (from != active_) {
    if (from != pending_) return;
    const StreamDescription& offered =
        from == Source::publisher ? publisherDescription_ : standby_->description();
    // A video key frame can always start a source, but an audio frame can start one only when the
    // source offers no video.
    bool canStart = frame->kind == TrackKind::video ? frame->keyFrame : !offered.hasVideo;
    if (!canStart) return;
    takeOver(from, frame);
  }

  int64_t at = frame->commonTicks() + offset_;
  if (frame->kind == TrackKind::video) {
    if (sentVideo_) {
      // A large jump either way re-anchors offset_ so that this frame lands one usual frame step
      // after the last video frame.
      bool jumpedAhead = at > lastVideo_ + kMaxForwardJump;
      bool jumpedBack = at <= lastVideo_ - kMaxBackwardJump;
      if (jumpedAhead || jumpedBack) {
        int64_t expected = lastVideo_ + lastVideoStep_;
        offset_ = wholeOffset(offset_ + expected - at);
        at = frame->commonTicks() + offset_;
      } else if (at <= lastVideo_) {
        return;  // out of order or repeated: a decoder could not use it
      }
      int64_t step = at - lastVideo_;
      // Only steps under one second update the frame spacing used for re-anchoring and take-over.
      if (step > 0 && step < kCommonClockRate) lastVideoStep_ = step;
    }
    sentVideo_ = true;
    lastVideo_ = at;
  } else {
    // Audio starting over a millisecond before the previous packet ended is dropped. The exception
    // is audio over a second back with no video sent, which re-anchors to the previous audio end.
    if (sentAny_ && at < audioEnd_ - kCommonClockRate / 1000) {
      bool farBack = at < audioEnd_ - kMaxBackwardJump;
      if (!farBack || sentVideo_) return;
      offset_ = wholeOffset(offset_ + audioEnd_ - at);
      at = frame->commonTicks() + offset_;
    }
    int samples = opus::packetSamples(*frame->data);
    // An unreadable packet is counted as 960 samples.
    audioEnd_ = at + (samples > 0 ? samples : 960) * (kCommonClockRate / kAudioClockRate);
  }
  sentAny_ = true;

  // Converts offset_ to the frame's own clock; the division is exact because offset_ stays at
  // whole milliseconds.
  int64_t shift = offset_ / (kCommonClockRate / frame->clockRate());
  auto out = makeFrame(frame->kind, frame->keyFrame, frame->pts + shift, frame->data);
  if (out->keyFrame && out->kind == TrackKind::video) learnParameterSets(*out);
  deliver(out);
}

void Path::takeOver(Source source, const FramePtr& first) {
  int64_t start = 0;
  if (sentVideo_) {
    // The new source starts one frame step after the last video frame, else at the audio end, else
    // at 0. It starts no earlier than a fiftieth of a second before the audio end.
    start = lastVideo_ + lastVideoStep_;
  } else if (sentAny_) {
    start = audioEnd_;
  }
  if (sentAny_) start = std::max(start, audioEnd_ - kCommonClockRate / 50);
  offset_ = wholeOffset(start - first->commonTicks());
  active_ = source;
  pending_ = Source::none;
  if (source == Source::publisher) {
    if (standby_) standby_->stop();
    StreamDescription next = publisherDescription_;
    // A publisher described without SPS keeps the previous SPS and PPS until learnParameterSets
    // finds some in a key frame.
    if (next.sps.empty()) {
      next.sps = description_.sps;
      next.pps = description_.pps;
    }
    description_ = next;
    logInfo("[path {}] readers now get the publisher", name_);
  } else {
    description_ = standby_->description();
    logInfo("[path {}] readers now get the standby loop", name_);
  }
}

void Path::learnParameterSets(const Frame& frame) {
  h264::forEachNal(*frame.data, [&](std::span<const uint8_t> nal) {
    uint8_t type = h264::nalType(nal[0]);
    if (type == h264::kNalSps) description_.sps.assign(nal.begin(), nal.end());
    if (type == h264::kNalPps) description_.pps.assign(nal.begin(), nal.end());
  });
}

void Path::deliver(const FramePtr& frame) {
  dispatching_ = true;
  // size() is reread on each pass, so readers added during delivery are reached too, and nulled
  // slots are skipped.
  for (size_t i = 0; i < readers_.size(); ++i) {
    if (readers_[i]) readers_[i]->onFrame(frame);
  }
  dispatching_ = false;
  std::erase(readers_, nullptr);
}

void Path::addReader(PathReader& reader) {
  readers_.push_back(&reader);
  logInfo("[path {}] new reader: {} {}", name_, reader.readerType(), reader.readerId());
}

void Path::removeReader(PathReader& reader) {
  auto it = std::find(readers_.begin(), readers_.end(), &reader);
  if (it == readers_.end()) return;
  // While deliver iterates, the slot is nulled rather than erased so that no index shifts.
  if (dispatching_) {
    *it = nullptr;
  } else {
    readers_.erase(it);
  }
  logInfo("[path {}] reader left: {} {}", name_, reader.readerType(), reader.readerId());
}

std::vector<const PathReader*> Path::readers() const {
  std::vector<const PathReader*> list;
  for (const PathReader* reader : readers_) {
    if (reader) list.push_back(reader);
  }
  return list;
}

}  // namespace fz::mediaserver
