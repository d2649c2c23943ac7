/*
 * Receives a path's frames on the media thread, packs them into fMP4 parts and segments, and
 * serves playlists, init segments, parts and segments over HTTP. onFrame starts the stream at the
 * first video key frame and decides where parts and segments end. closePart turns the buffered
 * video, plus the sound laid before the part's end, into one fragment appended to the newest
 * segment. closeSegment concatenates the parts and trims old segments and init versions no longer
 * used. Each new part or segment wakes the held requests whose ready test now passes; others end
 * through their timer's expire callback or the destructor.
 */
#include "mediaserver/hls/hls_muxer.h"

#include "mediaserver/core/log.h"
#include "mediaserver/media/h264.h"

#include <charconv>

namespace fz::mediaserver {

namespace {

// This is how long index.m3u8, and a stream.m3u8 request without _HLS_msn, are held while no
// segment is complete yet.
constexpr auto kFirstPlaylistWait = std::chrono::milliseconds(10000);

// Puts a frame's time on the video clock; sound times are scaled by kVideoClockRate /
// kAudioClockRate.
int64_t toVideoTicks(const Frame& frame) {
  return frame.kind == TrackKind::video ? frame.pts : frame.pts * kVideoClockRate / kAudioClockRate;
}

// Returns the first SPS NAL unit in the frame, or an empty vector when it has none; ppsOf does the
// same for the PPS.
Bytes spsOf(const Frame& frame) {
  Bytes sps;
  h264::forEachNal(*frame.data, [&](std::span<const uint8_t> nal) {
    if (h264::nalType(nal[0]) == h264::kNalSps && sps.empty()) sps.assign(nal.begin(), nal.end());
  });
  return sps;
}

Bytes ppsOf(const Frame& frame) {
  Bytes pps;
  h264::forEachNal(*frame.data, [&](std::span<const uint8_t> nal) {
    if (h264::nalType(nal[0]) == h264::kNalPps && pps.empty()) pps.assign(nal.begin(), nal.end());
  });
  return pps;
}

// A byte-identical SPS never needs a new init, and one that fails to parse on either side counts
// as a change; otherwise only the codec string or the picture size matters.
bool needsNewInit(const Bytes& current, const Bytes& next) {
  if (current == next) return false;
  auto before = h264::parseSps(current);
  auto after = h264::parseSps(next);
  if (!before || !after) return true;
  return h264::codecString(current) != h264::codecString(next) || before->width != after->width ||
         before->height != after->height;
}

// Takes the first pair whose key matches exactly and returns its value only if it is wholly
// decimal and fits in uint64. For example, "?_HLS_msn=12&_HLS_part=3" with key _HLS_part gives 3,
// while "_HLS_part=3x", "_HLS_part=" or "_HLS_part=-1" give nothing, and later pairs are not
// tried.
std::optional<uint64_t> queryNumber(std::string_view target, std::string_view key) {
  size_t query = target.find('?');
  if (query == std::string_view::npos) return std::nullopt;
  std::string_view rest = target.substr(query + 1);
  while (!rest.empty()) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos || pair.substr(0, equals) != key) continue;
    std::string_view value = pair.substr(equals + 1);
    uint64_t number = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

// Tells whether the key appears at all, even with an unusable value, so servePlaylist can tell an
// absent parameter from a malformed one.
bool hasQueryKey(std::string_view target, std::string_view key) {
  size_t query = target.find('?');
  if (query == std::string_view::npos) return false;
  std::string_view rest = target.substr(query);
  return rest.find(fmt::format("?{}=", key)) != std::string_view::npos ||
         rest.find(fmt::format("&{}=", key)) != std::string_view::npos;
}

// Reads the number between the prefix and ".mp4": "part17.mp4" with prefix "part" gives 17.
// "part.mp4" fails the length check, and "partx.mp4" or "seg-1.mp4" fail the digit check.
std::optional<uint64_t> numberIn(const std::string& file, std::string_view prefix) {
  if (file.size() <= prefix.size() + 4 || file.rfind(prefix, 0) != 0 ||
      file.substr(file.size() - 4) != ".mp4") {
    return std::nullopt;
  }
  std::string_view digits(file.data() + prefix.size(), file.size() - prefix.size() - 4);
  uint64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// The shared bytes are copied into the response body as a string.
HttpResponse fileResponse(const HttpRequest& request, const SharedBytes& data,
                          std::string_view type) {
  auto response =
      makeResponse(request, http::status::ok, std::string(data->begin(), data->end()), type);
  return response;
}

}  // namespace

// Registers as a reader at once, so onFrame can arrive from then on. description_ here is only a
// first copy, replaced when the first key frame starts the stream.
HlsMuxer::HlsMuxer(boost::asio::io_context& io, const ServerConfig& config, Path& path,
                   Owner& owner)
    : io_(io),
      config_(config),
      path_(path),
      owner_(owner),
      pathName_(path.name()),
      lastRequest_(std::chrono::steady_clock::now()) {
  description_ = path.description();
  path_.addReader(*this);
}

// After onSourceLost, the muxer is not removed from the path a second time. The held requests are
// moved out first, so each expire callback runs while waiting_ is already empty.
HlsMuxer::~HlsMuxer() {
  if (!ended_) path_.removeReader(*this);
  auto waiting = std::move(waiting_);
  for (auto& waiter : waiting)
    waiter.expire();
}

// Marks the muxer ended, so that later requests get 404, and tells the owner, which must destroy
// the muxer later.
void HlsMuxer::onSourceLost() {
  ended_ = true;
  owner_.muxerEnded(*this);
}

// Part and segment targets are converted to video-clock ticks; with a 90 kHz clock, a 200 ms part
// becomes 200000 µs * 90000 / 1000000 = 18000 ticks.
void HlsMuxer::onFrame(const FramePtr& frame) {
  const int64_t segmentTicks =
      std::chrono::duration_cast<std::chrono::microseconds>(config_.hlsSegmentDuration).count() *
      kVideoClockRate / 1000000;
  const int64_t partTicks =
      std::chrono::duration_cast<std::chrono::microseconds>(config_.hlsPartDuration).count() *
      kVideoClockRate / 1000000;

  if (frame->kind == TrackKind::audio) {
    // Sound that arrives before the first video key frame, or when the description has no audio,
    // is dropped. Each packet that sound_ returns joins the pending queue.
    if (!started_ || !description_.hasAudio) return;
    for (const FramePtr& packet : sound_.place(frame)) {
      // The queue is bounded: past kMaxPendingFrames, the oldest packet is dropped.
      if (pendingAudio_.size() >= kMaxPendingFrames) pendingAudio_.pop_front();
      pendingAudio_.push_back(packet);
      if (!description_.hasVideo) {
        // Sound alone: parts and segments follow the sound's clock.
        int64_t at = toVideoTicks(*packet);
        if (at - partStartPts_ >= partTicks) {
          closePart(at);
          if (at - segmentStartPts_ >= segmentTicks) {
            closeSegment();
            startSegment(packet, false);
          }
        }
      }
    }
    return;
  }

  // The stream starts at the first key frame, and earlier video is dropped. The description is
  // read afresh with this frame's SPS and PPS, init version 0 is built, and the first segment and
  // part begin with this frame.
  if (!started_) {
    if (!frame->keyFrame) return;
    started_ = true;
    description_ = path_.description();
    currentSps_ = spsOf(*frame);
    description_.hasVideo = true;
    description_.sps = currentSps_;
    description_.pps = ppsOf(*frame);
    sound_ = SoundTimeline(description_.audioChannels);
    inits_[initVersion_] = std::make_shared<Bytes>(fmp4::initSegment(description_));
    startSegment(frame, false);
    partVideo_.push_back(frame);
    return;
  }

  int64_t sinceSegment = frame->pts - segmentStartPts_;
  bool newInit = false;
  if (frame->keyFrame) {
    Bytes sps = spsOf(*frame);
    Bytes pps = ppsOf(*frame);
    // Key frames carry their parameter sets, so decoders follow a new SPS or PPS on their
    // own; only a new profile, level or picture size needs a new init segment (and a
    // discontinuity, which players take less smoothly).
    if (!sps.empty() && needsNewInit(currentSps_, sps)) {
      newInit = true;
      currentSps_ = sps;
      description_.sps = sps;
      description_.pps = pps;
    }
  }
  // A segment ends only at a key frame, either on a new init or once the segment has lasted its
  // target less half a frame step. For example, with a 180000-tick target and 3000-tick frames, a
  // key frame 178500 ticks in already closes it.
  bool newSegment =
      frame->keyFrame && (newInit || sinceSegment >= segmentTicks - lastVideoStep_ / 2);
  // The part closes before this frame when one more frame step would pass the target by more than
  // one tick, or when the buffer is full. With an 18000-tick target and 3000-tick steps, the frame
  // at 18000 closes the part that started at 0 (18000 + 3000 > 18001), and that part holds six
  // frames.
  bool partFull = frame->pts - partStartPts_ + lastVideoStep_ > partTicks + 1 ||
                  partVideo_.size() >= kMaxPendingFrames;
  // The step is updated only after the tests above, so they use the previous one. A gap of a
  // second or more, or a pts that does not advance, leaves the step unchanged.
  if (!partVideo_.empty()) {
    int64_t step = frame->pts - partVideo_.back()->pts;
    if (step > 0 && step < kVideoClockRate) lastVideoStep_ = step;
  }
  // This frame's pts becomes the end of the part's last sample. A new segment always closes the
  // open part first, so segments hold whole parts.
  if ((newSegment || partFull) && !partVideo_.empty()) closePart(frame->pts);
  if (newSegment) {
    closeSegment();
    // The new init is built only after the old segment is closed, so that segment keeps its own
    // initVersion; the new segment is marked as a discontinuity.
    if (newInit) {
      ++initVersion_;
      inits_[initVersion_] = std::make_shared<Bytes>(fmp4::initSegment(description_));
      logInfo("[HLS] [muxer {}] the stream's parameters changed; new init segment", pathName_);
    }
    startSegment(frame, newInit);
  }
  partVideo_.push_back(frame);
}

// Wall time is anchored once, at the first segment, and later start times add the media time since
// then. For example, a segment starting 180000 ticks after the first, at 90 kHz, is stamped 2 s
// after epoch_.
void HlsMuxer::startSegment(const FramePtr& first, bool discontinuity) {
  HlsSegment segment;
  segment.sequence = nextSequence_++;
  segment.initVersion = initVersion_;
  segment.discontinuity = discontinuity;
  segmentStartPts_ = toVideoTicks(*first);
  // Program date-times follow the media clock, so that they agree with the durations.
  if (!haveEpoch_) {
    haveEpoch_ = true;
    epoch_ = std::chrono::system_clock::now();
    epochPts_ = segmentStartPts_;
  }
  segment.startTime = epoch_ + std::chrono::microseconds((segmentStartPts_ - epochPts_) * 1000000 /
                                                         kVideoClockRate);
  partStartPts_ = segmentStartPts_;
  segments_.push_back(std::move(segment));
}

// Each video sample lasts until the next frame, and the last one until endVideoPts. Both ends are
// converted to microseconds before subtracting, so rounding does not accumulate across samples. A
// duration of zero or less becomes 1.
void HlsMuxer::closePart(int64_t endVideoPts) {
  fmp4::TrackRun video, audio;
  using fmp4::videoTimescaleTicks;
  for (size_t i = 0; i < partVideo_.size(); ++i) {
    int64_t next = i + 1 < partVideo_.size() ? partVideo_[i + 1]->pts : endVideoPts;
    int64_t duration =
        std::max<int64_t>(1, videoTimescaleTicks(next) - videoTimescaleTicks(partVideo_[i]->pts));
    video.samples.push_back(
        {static_cast<uint32_t>(duration), partVideo_[i]->keyFrame, partVideo_[i]->data});
  }
  if (!partVideo_.empty()) {
    video.baseTime = static_cast<uint64_t>(videoTimescaleTicks(partVideo_.front()->pts));
  }

  std::vector<FramePtr> sound;
  // Sound is taken in order up to the part's end on the video clock; later packets wait for the
  // next part.
  while (!pendingAudio_.empty() && toVideoTicks(*pendingAudio_.front()) < endVideoPts) {
    sound.push_back(pendingAudio_.front());
    pendingAudio_.pop_front();
  }
  // The sound timeline laid the packets end to end, so each lasts just its own length.
  for (const FramePtr& packet : sound) {
    audio.samples.push_back(
        {static_cast<uint32_t>(SoundTimeline::samplesOf(*packet)), true, packet->data});
  }
  // The audio baseTime is the first packet's own pts, already in the audio timescale.
  if (!sound.empty()) audio.baseTime = static_cast<uint64_t>(sound.front()->pts);

  HlsPart part;
  part.index = nextPartIndex_++;
  // The part's duration in seconds comes from the video-clock span, even when the part holds no
  // video.
  part.duration = static_cast<double>(endVideoPts - partStartPts_) / kVideoClockRate;
  // A part is independent when it begins with a key frame, or when it holds no video.
  part.independent = !partVideo_.empty() ? partVideo_.front()->keyFrame : true;
  part.data = std::make_shared<Bytes>(fmp4::fragment(fragmentNumber_++, video, audio));
  segments_.back().parts.push_back(std::move(part));
  partStartPts_ = endVideoPts;
  partVideo_.clear();
  afterNewPart();
}

// The segment's file is its parts concatenated, and its duration is their sum. peakBitrate_ keeps
// the highest rate seen, e.g. 500000 bytes over 2 s gives 2000000 bits per second.
void HlsMuxer::closeSegment() {
  HlsSegment& segment = segments_.back();
  segment.complete = true;
  segment.duration = 0;
  auto data = std::make_shared<Bytes>();
  for (const auto& part : segment.parts) {
    segment.duration += part.duration;
    data->insert(data->end(), part.data->begin(), part.data->end());
  }
  segment.data = data;
  if (segment.duration > 0) {
    peakBitrate_ = std::max<uint64_t>(peakBitrate_,
                                      static_cast<uint64_t>(data->size() * 8 / segment.duration));
  }
  size_t complete = 0;
  for (const auto& s : segments_)
    complete += s.complete ? 1 : 0;
  // Drops the oldest segments until no more than hlsSegmentCount complete ones remain. Each
  // dropped discontinuity raises discontinuitySequence_, and an init version is erased once the
  // new front segment no longer uses it.
  while (complete > static_cast<size_t>(config_.hlsSegmentCount)) {
    if (segments_.front().discontinuity) ++discontinuitySequence_;
    uint32_t version = segments_.front().initVersion;
    segments_.pop_front();
    --complete;
    if (segments_.front().initVersion != version) inits_.erase(version);
  }
  afterNewPart();
}

// Answers every held request whose ready test now passes. The waiter is erased before its answer
// runs, so the list no longer holds it by then.
void HlsMuxer::afterNewPart() {
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (it->ready()) {
      auto answer = std::move(it->answer);
      it = waiting_.erase(it);
      answer();
    } else {
      ++it;
    }
  }
}

// Holds a request until ready passes, as checked by afterNewPart, or until limit elapses; with
// kMaxWaiting already held, the request expires at once. The timer callback looks the waiter up by
// id, because the list changes in between. A waiter already answered is not found, and a cancelled
// timer reports an error and does nothing.
void HlsMuxer::wait(std::chrono::milliseconds limit, std::function<bool()> ready,
                    std::function<void()> answer, std::function<void()> expire) {
  if (waiting_.size() >= kMaxWaiting) return expire();
  Waiter waiter;
  waiter.id = nextWaiter_++;
  waiter.ready = std::move(ready);
  waiter.answer = std::move(answer);
  waiter.expire = std::move(expire);
  waiter.timer = std::make_unique<boost::asio::steady_timer>(io_, limit);
  waiter.timer->async_wait([this, id = waiter.id](const boost::system::error_code& error) {
    if (error) return;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
      if (it->id == id) {
        auto expire = std::move(it->expire);
        waiting_.erase(it);
        expire();
        return;
      }
    }
  });
  waiting_.push_back(std::move(waiter));
}

// A playlist exists once the oldest kept segment is complete.
bool HlsMuxer::hasPlaylist() const {
  return !segments_.empty() && segments_.front().complete;
}

// Searches from the newest segment for the first one whose first part index is at or below index,
// skipping segments without parts. Part indices run consecutively within a segment, so the part is
// found by offset. For example, with parts 40 to 44 in the newest segment, index 46 gives nullptr.
const HlsPart* HlsMuxer::findPart(uint64_t index) const {
  for (auto it = segments_.rbegin(); it != segments_.rend(); ++it) {
    if (it->parts.empty()) continue;
    if (it->parts.front().index <= index) {
      uint64_t offset = index - it->parts.front().index;
      return offset < it->parts.size() ? &it->parts[offset] : nullptr;
    }
  }
  return nullptr;
}

// Segment sequences run consecutively from the front, so the segment is found by offset.
const HlsSegment* HlsMuxer::findSegment(uint64_t sequence) const {
  if (segments_.empty() || sequence < segments_.front().sequence) return nullptr;
  uint64_t offset = sequence - segments_.front().sequence;
  return offset < segments_.size() ? &segments_[offset] : nullptr;
}

// The discontinuity count also includes the front segment's own discontinuity.
std::string HlsMuxer::playlistText() const {
  PlaylistInput input;
  input.segments = &segments_;
  input.discontinuitySequence =
      discontinuitySequence_ + (!segments_.empty() && segments_.front().discontinuity ? 1 : 0);
  input.segmentDuration = std::chrono::duration<double>(config_.hlsSegmentDuration).count();
  input.partTarget = std::chrono::duration<double>(config_.hlsPartDuration).count();
  input.nextPartIndex = nextPartIndex_;
  return mediaPlaylist(input);
}

// The codecs list holds the H.264 codec string, then opus. The frame rate comes from the last
// video step (3000 ticks at 90 kHz gives 30), and the bandwidth is the peak segment bitrate, at
// least 200000.
std::string HlsMuxer::multivariantText() const {
  MultivariantInput input;
  std::vector<std::string> codecs;
  if (description_.hasVideo) {
    codecs.push_back(h264::codecString(description_.sps));
    if (auto info = h264::parseSps(description_.sps)) {
      input.width = info->width;
      input.height = info->height;
    }
    input.frameRate = lastVideoStep_ > 0 ? double(kVideoClockRate) / double(lastVideoStep_) : 0;
  }
  if (description_.hasAudio) codecs.push_back("opus");
  for (size_t i = 0; i < codecs.size(); ++i)
    input.codecs += (i ? "," : "") + codecs[i];
  input.bandwidth = std::max<uint64_t>(peakBitrate_, 200000);
  input.averageBandwidth = input.bandwidth;
  return multivariantPlaylist(input);
}

// Every request, found or not, refreshes lastRequest_. The request is copied into a shared_ptr so
// that held callbacks can still answer it later.
void HlsMuxer::serve(const std::string& file, const HttpRequest& request, HttpRespond respond) {
  lastRequest_ = std::chrono::steady_clock::now();
  auto shared = std::make_shared<HttpRequest>(request);
  auto notFound = [shared, respond] {
    respond(makeResponse(*shared, http::status::not_found, "not found"));
  };
  if (ended_) return notFound();

  if (file == "index.m3u8") {
    auto answer = [this, shared, respond] {
      respond(makeResponse(*shared, http::status::ok, multivariantText(),
                           "application/vnd.apple.mpegurl"));
    };
    if (hasPlaylist()) return answer();
    return wait(
        std::chrono::duration_cast<std::chrono::milliseconds>(kFirstPlaylistWait),
        [this] { return hasPlaylist(); }, answer, notFound);
  }
  if (file == "stream.m3u8") return servePlaylist(request, std::move(respond));

  // Init segments are served only while that version is kept, and are never waited for.
  if (auto version = numberIn(file, "init")) {
    auto it = inits_.find(static_cast<uint32_t>(*version));
    if (it == inits_.end()) return notFound();
    return respond(fileResponse(request, it->second, "video/mp4"));
  }
  // Parts other than the next two are answered 404 at once. The wait lasts three seconds plus one
  // segment duration.
  if (auto index = numberIn(file, "part")) {
    auto answer = [this, shared, respond, index = *index] {
      const HlsPart* part = findPart(index);
      if (!part) return respond(makeResponse(*shared, http::status::not_found, "not found"));
      respond(fileResponse(*shared, part->data, "video/mp4"));
    };
    if (findPart(*index)) return answer();
    // The hinted part (and the one after it) is worth waiting for.
    if (*index == nextPartIndex_ || *index == nextPartIndex_ + 1) {
      return wait(
          std::chrono::milliseconds(3000) +
              std::chrono::duration_cast<std::chrono::milliseconds>(config_.hlsSegmentDuration),
          [this, index = *index] { return findPart(index) != nullptr; }, answer, notFound);
    }
    return notFound();
  }
  if (auto sequence = numberIn(file, "seg")) {
    auto answer = [this, shared, respond, sequence = *sequence] {
      const HlsSegment* segment = findSegment(sequence);
      if (!segment || !segment->complete) {
        return respond(makeResponse(*shared, http::status::not_found, "not found"));
      }
      respond(fileResponse(*shared, segment->data, "video/mp4"));
    };
    // A listed but incomplete segment is waited for. The ready test also passes once the segment
    // has been dropped, and the answer is then 404.
    const HlsSegment* segment = findSegment(*sequence);
    if (segment && segment->complete) return answer();
    if (segment) {
      return wait(
          std::chrono::milliseconds(3000) +
              std::chrono::duration_cast<std::chrono::milliseconds>(config_.hlsSegmentDuration),
          [this, sequence = *sequence] {
            const HlsSegment* s = findSegment(sequence);
            return !s || s->complete;
          },
          answer, notFound);
    }
    return notFound();
  }
  notFound();
}

// _HLS_msn must parse when present, and _HLS_part needs both itself and _HLS_msn to parse;
// otherwise the reply is 400.
void HlsMuxer::servePlaylist(const HttpRequest& request, HttpRespond respond) {
  auto shared = std::make_shared<HttpRequest>(request);
  auto target = request.message.target();
  auto msn = queryNumber(target, "_HLS_msn");
  auto part = queryNumber(target, "_HLS_part");
  bool malformed = (hasQueryKey(target, "_HLS_msn") && !msn) ||
                   (hasQueryKey(target, "_HLS_part") && (!part || !msn));
  if (malformed) return respond(makeResponse(request, http::status::bad_request, "bad request"));

  auto answer = [this, shared, respond] {
    respond(
        makeResponse(*shared, http::status::ok, playlistText(), "application/vnd.apple.mpegurl"));
  };
  auto unavailable = [shared, respond] {
    respond(makeResponse(*shared, http::status::service_unavailable, "not yet available"));
  };
  if (!msn) {
    if (hasPlaylist()) return answer();
    return wait(
        std::chrono::duration_cast<std::chrono::milliseconds>(kFirstPlaylistWait),
        [this] { return hasPlaylist(); }, answer,
        [shared, respond] {
          respond(makeResponse(*shared, http::status::not_found, "not found"));
        });
  }
  // Requests more than two segments past the newest are refused: with the newest at sequence 10,
  // msn 12 is held and 13 gets 400.
  uint64_t newest = segments_.empty() ? 0 : segments_.back().sequence;
  if (*msn > newest + 2) {
    return respond(makeResponse(request, http::status::bad_request, "_HLS_msn is too far ahead"));
  }
  // For example, when the last listed segment is 10 with 3 parts, msn 10 part 2 is ready and msn
  // 10 part 3 waits. msn 10 without a part waits until segment 10 completes, and msn 9 is ready at
  // once.
  auto ready = [this, wanted = *msn, part] {
    if (!hasPlaylist()) return false;
    // The newest segment the playlist lists: one that has just begun has no part yet and is
    // left out, so it cannot answer a request for a later part (hasPlaylist() means the
    // first segment is complete, so there is one before it).
    const HlsSegment* newest = &segments_.back();
    if (!newest->complete && newest->parts.empty()) newest = &segments_[segments_.size() - 2];
    const HlsSegment& last = *newest;
    if (last.sequence > wanted) return true;
    if (last.sequence < wanted) return false;
    return part ? last.parts.size() > *part : last.complete;
  };
  if (ready()) return answer();
  // Held for at most three target durations.
  auto limit =
      std::chrono::duration_cast<std::chrono::milliseconds>(config_.hlsSegmentDuration) * 3;
  // The hold is never shorter than one second, and a timeout answers 503.
  wait(std::max(limit, std::chrono::milliseconds(1000)), ready, answer, unavailable);
}

}  // namespace fz::mediaserver
