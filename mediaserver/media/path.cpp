#include "mediaserver/media/path.h"

#include "mediaserver/core/log.h"
#include "mediaserver/media/h264.h"
#include "mediaserver/media/opus.h"

#include <algorithm>

namespace fz::mediaserver {
namespace {

// A source whose clock jumps further than this is re-anchored after the last frame sent
// rather than followed, so a broken publisher cannot stretch a segment over hours.
constexpr int64_t kMaxForwardJumpMicros = 5'000'000;
constexpr int64_t kMaxBackwardJumpMicros = 1'000'000;

int64_t ticksFromMicros(int64_t micros, uint32_t clockRate) {
  // Rounds towards minus infinity so that audio and video shift alike.
  int64_t product = micros * static_cast<int64_t>(clockRate);
  int64_t ticks = product / 1000000;
  if (product % 1000000 < 0) --ticks;
  return ticks;
}

}  // namespace

Path::Path(boost::asio::io_context& io, std::string name, const PathConfig& config,
           std::shared_ptr<const Mp4Clip> standbyClip)
    : name_(std::move(name)), config_(config) {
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
    bool canStart = frame->kind == TrackKind::video ? frame->keyFrame : !offered.hasVideo;
    if (!canStart) return;
    takeOver(from, frame);
  }

  int64_t outMicros = frame->micros() + offsetMicros_;
  if (frame->kind == TrackKind::video) {
    if (sentVideo_) {
      int64_t expected = lastVideoMicros_ + lastVideoStepMicros_;
      bool jumpedAhead = outMicros > lastVideoMicros_ + kMaxForwardJumpMicros;
      bool jumpedBack = outMicros <= lastVideoMicros_ - kMaxBackwardJumpMicros;
      if (jumpedAhead || jumpedBack) {
        offsetMicros_ += expected - outMicros;
        outMicros = expected;
      } else if (outMicros <= lastVideoMicros_) {
        return;  // out of order or repeated: a decoder could not use it
      }
      int64_t step = outMicros - lastVideoMicros_;
      if (step > 0 && step < 1'000'000) lastVideoStepMicros_ = step;
    }
    sentVideo_ = true;
    lastVideoMicros_ = outMicros;
  } else {
    if (sentAny_ && outMicros < audioEndMicros_ - 1000) {
      bool farBack = outMicros < audioEndMicros_ - kMaxBackwardJumpMicros;
      if (!farBack || sentVideo_) return;
      offsetMicros_ += audioEndMicros_ - outMicros;
      outMicros = audioEndMicros_;
    }
    int samples = opus::packetSamples(*frame->data);
    audioEndMicros_ = outMicros + (samples > 0 ? samples : 960) * 1000000LL / kAudioClockRate;
  }
  sentAny_ = true;

  auto out =
      makeFrame(frame->kind, frame->keyFrame,
                frame->pts + ticksFromMicros(offsetMicros_, frame->clockRate()), frame->data);
  if (out->keyFrame && out->kind == TrackKind::video) learnParameterSets(*out);
  deliver(out);
}

void Path::takeOver(Source source, const FramePtr& first) {
  int64_t start = 0;
  if (sentVideo_) {
    start = lastVideoMicros_ + lastVideoStepMicros_;
  } else if (sentAny_) {
    start = audioEndMicros_;
  }
  if (sentAny_) start = std::max(start, audioEndMicros_ - 20'000);
  offsetMicros_ = start - first->micros();
  active_ = source;
  pending_ = Source::none;
  if (source == Source::publisher) {
    if (standby_) standby_->stop();
    StreamDescription next = publisherDescription_;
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
