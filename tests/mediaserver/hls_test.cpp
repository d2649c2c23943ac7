/*
 * Tests the HLS output: fMP4 init segments and fragments, the timeline that lays Opus packets end
 * to end, and playlist text. It also tests HlsMuxer fed through a Path by a synthetic publisher of
 * 30 fps H.264 and 20 ms Opus. MuxerTest is both fixture and the muxer's Owner. ask() hands serve
 * a file name and a callback that records the answer, so a held request stays unanswered until
 * more frames arrive or io_ runs long enough for its timer. The last test opens each part's boxes
 * to check that sound timing stays contiguous across a change of publisher.
 */
#include "mediaserver/hls/fmp4.h"
#include "mediaserver/hls/hls_muxer.h"
#include "mediaserver/hls/playlist.h"
#include "mediaserver/hls/sound_timeline.h"
#include "mediaserver/media/h264.h"
#include "mediaserver/media/opus.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

namespace fz::mediaserver {
namespace {

// A plain byte search, so a four-character box type is found wherever it occurs, not only at a
// box's head.
bool contains(const Bytes& data, std::string_view text) {
  return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

StreamDescription videoAndSound() {
  StreamDescription description;
  description.hasVideo = true;
  description.sps = {0x67, 0x4d, 0x40, 0x1f, 0xec, 0xa0, 0x28, 0x02, 0xdd, 0x80};
  description.pps = {0x68, 0xee, 0x3c, 0x80};
  description.hasAudio = true;
  return description;
}

TEST(Fmp4Test, TheInitSegmentDescribesH264AndOpus) {
  Bytes init = fmp4::initSegment(videoAndSound());
  for (std::string_view box : {"ftyp", "moov", "avc1", "avcC", "Opus", "dOps", "mvex", "trex"}) {
    EXPECT_TRUE(contains(init, box)) << box;
  }
  // The file is a run of boxes whose sizes add up to the whole.
  size_t at = 0;
  // Each box opens with a 32-bit big-endian size that includes its 8-byte header. A size under 8
  // would stop the walk from advancing, hence the assert.
  while (at + 8 <= init.size()) {
    size_t size = (size_t(init[at]) << 24) | (size_t(init[at + 1]) << 16) |
                  (size_t(init[at + 2]) << 8) | init[at + 3];
    ASSERT_GE(size, 8u);
    at += size;
  }
  // The sizes must land exactly on the end, with no trailing bytes.
  EXPECT_EQ(at, init.size());
}

TEST(Fmp4Test, FragmentsPointAtTheirSamples) {
  fmp4::TrackRun video{900000, {{3000, true, std::make_shared<Bytes>(Bytes{0, 0, 0, 1, 0x65})}}};
  fmp4::TrackRun audio{480000, {{960, true, std::make_shared<Bytes>(Bytes{0xFC, 1, 2})}}};
  Bytes fragment = fmp4::fragment(7, video, audio);
  ASSERT_TRUE(contains(fragment, "moof"));
  // The moof is the first box, so its size is the first four bytes.
  size_t moofSize = (size_t(fragment[0]) << 24) | (size_t(fragment[1]) << 16) |
                    (size_t(fragment[2]) << 8) | fragment[3];
  ASSERT_EQ(std::string(fragment.begin() + moofSize + 4, fragment.begin() + moofSize + 8), "mdat");
  // The mdat holds its 8-byte header plus the 5 video and 3 sound bytes and nothing else.
  EXPECT_EQ(fragment.size(), moofSize + 8 + 5 + 3);
  EXPECT_EQ(fragment[moofSize + 8 + 4], 0x65);  // video first, then the Opus packet
  EXPECT_EQ(fragment[moofSize + 8 + 5], 0xFC);
}

TEST(SoundTimelineTest, LaysPacketsEndToEnd) {
  struct Laid {
    int64_t pts;
    bool silent;
    bool operator==(const Laid&) const = default;
  };
  struct Case {
    const char* name;
    std::vector<int64_t> sent;  // 20 ms packets, 48 kHz
    std::vector<Laid> laid;
  };
  // The first packet ends at 960, and far leaves a gap of kMaxFilledGap + 960 after it, which the
  // timeline leaves open, keeping far as sent.
  const int64_t far = 960 + SoundTimeline::kMaxFilledGap + 960;
  // 3792 comes 1872 samples (39 ms) after 1920, so two silent packets fill 1920 and 2880 and the
  // real one moves to 3840. 2320 is 400 late and 1900 is 20 early, both under half of 960, so each
  // snaps to 1920. 1440 overlaps the previous packet by 480 and is dropped, after which 2380 snaps
  // to 1920.
  const Case cases[] = {
      {"end to end", {0, 960, 1920}, {{0, false}, {960, false}, {1920, false}}},
      {"a source switch leaves 39 ms open",
       {0, 960, 3792},
       {{0, false}, {960, false}, {1920, true}, {2880, true}, {3840, false}}},
      {"a gap under half a packet", {0, 960, 2320}, {{0, false}, {960, false}, {1920, false}}},
      {"a small overlap", {0, 960, 1900}, {{0, false}, {960, false}, {1920, false}}},
      {"an overlap of half a packet is dropped",
       {0, 960, 1440, 2380},
       {{0, false}, {960, false}, {1920, false}}},
      {"a clock jump is left open", {0, far}, {{0, false}, {far, false}}},
  };
  for (const Case& c : cases) {
    SoundTimeline timeline(2);
    std::vector<Laid> laid;
    for (int64_t pts : c.sent) {
      auto frame = makeFrame(TrackKind::audio, true, pts, std::make_shared<Bytes>(Bytes{0xFC, 1}));
      for (const FramePtr& packet : timeline.place(frame)) {
        // Filler packets carry new data, so comparing the shared pointers, not the bytes, tells
        // them apart from sent ones.
        bool silent = packet->data != frame->data;
        if (silent) {
          // Filler is one 20 ms packet, 960 samples at 48 kHz.
          EXPECT_EQ(opus::packetSamples(*packet->data), 960) << c.name;
          EXPECT_EQ((*packet->data)[0], 0xFC) << c.name;  // stereo, like the track
        }
        laid.push_back({packet->pts, silent});
      }
    }
    // The size is checked on its own so a count mismatch is reported plainly. Laid has no printer,
    // so the whole list is compared as a bool.
    EXPECT_EQ(laid.size(), c.laid.size()) << c.name;
    EXPECT_TRUE(laid == c.laid) << c.name;
  }
}

// Builds segments 4 to 7, with parts numbered across them. Segments 4, 5 and 6 are complete with
// parts 0 to 14, five each, and 7 is open with parts 15 and 16. Each segment's first part is
// independent. Segment 6 switches to init version 1 behind a discontinuity, and 7 keeps it.
std::deque<HlsSegment> sampleSegments() {
  std::deque<HlsSegment> segments;
  uint64_t part = 0;
  for (uint64_t sequence = 4; sequence < 8; ++sequence) {
    HlsSegment segment;
    segment.sequence = sequence;
    segment.complete = sequence < 7;
    segment.duration = 1.0;
    for (int i = 0; i < (segment.complete ? 5 : 2); ++i) {
      segment.parts.push_back({part++, 0.2, i == 0, nullptr});
    }
    segments.push_back(segment);
  }
  segments[2].initVersion = 1;
  segments[2].discontinuity = true;
  segments[3].initVersion = 1;
  return segments;
}

TEST(PlaylistTest, ListsPartsAndEndsWithThePreloadHint) {
  auto segments = sampleSegments();
  PlaylistInput input;
  input.segments = &segments;
  // 17 follows the last part, 16, and becomes the preload hint. With segmentsWithParts at 2, only
  // segments 6 and 7 list parts, so part10 appears and part0 does not.
  input.nextPartIndex = 17;
  input.segmentsWithParts = 2;
  std::string text = mediaPlaylist(input);
  EXPECT_NE(text.find("#EXT-X-TARGETDURATION:1\n"), std::string::npos);
  // 0.600 is three times the 0.2 s part target.
  EXPECT_NE(text.find("CAN-BLOCK-RELOAD=YES,PART-HOLD-BACK=0.600"), std::string::npos);
  EXPECT_NE(text.find("#EXT-X-PART-INF:PART-TARGET=0.20000\n"), std::string::npos);
  EXPECT_NE(text.find("#EXT-X-MEDIA-SEQUENCE:4\n"), std::string::npos);
  EXPECT_NE(text.find("#EXT-X-DISCONTINUITY\n#EXT-X-MAP:URI=\"init1.mp4\""), std::string::npos);
  EXPECT_EQ(text.find("part0.mp4"), std::string::npos);  // older segments list no parts
  EXPECT_NE(text.find("#EXT-X-PART:DURATION=0.20000,URI=\"part10.mp4\",INDEPENDENT=YES"),
            std::string::npos);
  EXPECT_NE(text.find("#EXTINF:1.00000,\nseg6.mp4\n"), std::string::npos);
  EXPECT_EQ(text.find("seg7.mp4"), std::string::npos);  // still open
  std::string hint = "#EXT-X-PRELOAD-HINT:TYPE=PART,URI=\"part17.mp4\"\n";
  ASSERT_GE(text.size(), hint.size());
  EXPECT_EQ(text.substr(text.size() - hint.size()), hint);
}

TEST(PlaylistTest, TheMultivariantPlaylistNamesCodecsBrowsersKnow) {
  MultivariantInput input;
  input.codecs = "avc1.4d401f,opus";
  input.width = 1280;
  input.height = 720;
  input.bandwidth = 3000000;
  input.averageBandwidth = 2500000;
  input.frameRate = 30;
  std::string text = multivariantPlaylist(input);
  // The frame rate is written with three decimals.
  EXPECT_NE(
      text.find("CODECS=\"avc1.4d401f,opus\",RESOLUTION=1280x720,FRAME-RATE=30.000\nstream.m3u8\n"),
      std::string::npos);
}

// The muxer fed by hand through a path with a publisher, and asked like hls.js asks.
class MuxerTest : public ::testing::Test, public HlsMuxer::Owner {
 protected:
  struct Publisher : PathPublisher {
    void onReplaced() override {}
    const char* sourceType() const override { return "rtspSession"; }
    std::string sourceId() const override { return "p"; }
  };

  // The publisher is attached before the muxer is built, so the muxer starts over a path that
  // already has a source.
  void SetUp() override {
    pathConfig_.name = "live";
    path_ = std::make_unique<Path>(io_, "live", pathConfig_, nullptr);
    ASSERT_EQ(path_->addPublisher(publisher_, videoAndSound()), "");
    muxer_ = std::make_unique<HlsMuxer>(io_, config_, *path_, *this);
  }
  void TearDown() override {
    // Undone in reverse: the muxer goes before its path loses the publisher.
    muxer_.reset();
    path_->removePublisher(publisher_);
  }
  void muxerEnded(HlsMuxer&) override { ended_ = true; }

  // One picture's NAL units: a key frame carries the parameter sets before its slice.
  static SharedBytes pictureBytes(const StreamDescription& description, bool key) {
    auto data = std::make_shared<Bytes>();
    if (key) {
      h264::appendNal(*data, description.sps);
      h264::appendNal(*data, description.pps);
    }
    // 0x65 and 0x41 are the H.264 NAL headers of an IDR and a non-IDR slice.
    h264::appendNal(*data, Bytes{static_cast<uint8_t>(key ? 0x65 : 0x41), 0x88, 0x80});
    return data;
  }

  void pushSeconds(double seconds) {
    auto description = videoAndSound();
    // frame_ carries on across calls, so each frame is 3000 ticks (1/30 s at 90 kHz) after the
    // last. Key frames therefore stay thirty frames apart however the seconds are split.
    for (int i = 0; i < static_cast<int>(seconds * 30); ++i, ++frame_) {
      bool key = frame_ % 30 == 0;
      auto data = pictureBytes(description, key);
      path_->publisherFrame(publisher_, makeFrame(TrackKind::video, key, frame_ * 3000, data));
      // The loop stops at the first a where (frame_*2 + a) % 3 is 2. Frames 0, 1 and 2 get 2, 0
      // and 1 packets, and the pattern repeats every three frames.
      for (int a = 0; a < 2 && (frame_ * 2 + a) % 3 != 2; ++a) {
        path_->publisherFrame(publisher_, makeFrame(TrackKind::audio, true, audio_ * 960,
                                                    std::make_shared<Bytes>(Bytes{0xFC, 0})));
        ++audio_;
      }
    }
  }

  // Sends a source's stream in the order it arrives: 30 frames a second with a key frame
  // each second from videoStart (90 kHz), and 20 ms sound packets from soundStart (48 kHz,
  // the same moment), of which the first skippedSound are missing.
  void send(Publisher& publisher, int64_t videoStart, int64_t soundStart, int frames,
            int skippedSound = 0) {
    auto description = videoAndSound();
    int sound = skippedSound;
    for (int i = 0; i < frames; ++i) {
      // Packet k starts at 20k ms and frame i at 100i/3 ms, so packet k goes first when 3k < 5i.
      // Packets 0 and 1 precede frame 1, and packet 2 precedes frame 2. With skippedSound at 2,
      // the first packet sent is the one at 40 ms.
      for (; sound * 3 < i * 5; ++sound) {  // the packets that begin before this frame
        path_->publisherFrame(publisher, makeFrame(TrackKind::audio, true, soundStart + sound * 960,
                                                   std::make_shared<Bytes>(Bytes{0xFC, 0})));
      }
      bool key = i % 30 == 0;
      auto data = pictureBytes(description, key);
      path_->publisherFrame(publisher,
                            makeFrame(TrackKind::video, key, videoStart + i * 3000, data));
    }
  }

  struct Answer {
    bool answered = false;
    HttpResponse response;
  };
  // The answer lives in a shared_ptr so the callback can fill it later when the muxer holds the
  // request; answered stays false until then.
  std::shared_ptr<Answer> ask(const std::string& target) {
    HttpRequest request;
    request.message = {http::verb::get, target, 11};
    auto answer = std::make_shared<Answer>();
    // Drops the 6-character /live/ prefix and any query; the request itself keeps the full target
    // with its query.
    std::string file = target.substr(
        6, target.find('?') == std::string::npos ? std::string::npos : target.find('?') - 6);
    muxer_->serve(file, request, [answer](HttpResponse response) {
      answer->answered = true;
      answer->response = std::move(response);
    });
    return answer;
  }

  boost::asio::io_context io_;
  ServerConfig config_;
  PathConfig pathConfig_;
  std::unique_ptr<Path> path_;
  Publisher publisher_;
  std::unique_ptr<HlsMuxer> muxer_;
  bool ended_ = false;
  int64_t frame_ = 0;
  int64_t audio_ = 0;
};

TEST_F(MuxerTest, MakesOneSecondSegmentsOfFiveParts) {
  auto first = ask("/live/stream.m3u8");
  EXPECT_FALSE(first->answered);  // held until the first segment exists
  // 2.1 s is 63 frames with key frames at 0, 30 and 60, enough to close segment 0 with parts 0 to
  // 4.
  pushSeconds(2.1);
  ASSERT_TRUE(first->answered);
  EXPECT_EQ(first->response.result(), http::status::ok);
  const std::string& text = first->response.body();
  EXPECT_NE(text.find("#EXTINF:1.00000,\nseg0.mp4"), std::string::npos) << text;
  EXPECT_NE(text.find("URI=\"part4.mp4\""), std::string::npos);

  auto index = ask("/live/index.m3u8");
  ASSERT_TRUE(index->answered);
  EXPECT_NE(index->response.body().find("CODECS=\"avc1.4d401f,opus\""), std::string::npos)
      << index->response.body();

  auto part = ask("/live/part0.mp4");
  ASSERT_TRUE(part->answered);
  EXPECT_EQ(part->response.result(), http::status::ok);
  auto segment = ask("/live/seg0.mp4");
  ASSERT_TRUE(segment->answered);
  // A segment holds all five of its parts, so it outweighs one part.
  EXPECT_GT(segment->response.body().size(), part->response.body().size());
  auto init = ask("/live/init0.mp4");
  ASSERT_TRUE(init->answered);
  EXPECT_NE(init->response.body().find("avcC"), std::string::npos);
}

TEST_F(MuxerTest, BlockingReloadWaitsForThePart) {
  pushSeconds(1.1);  // segment 0 complete, segment 1 has its first part open
  // msn 1 part 2 is global part 7, covering 1.4 to 1.6 s. The reload waits for that part, which
  // 1.5 s of frames does not reach and 1.8 s does.
  auto future = ask("/live/stream.m3u8?cookieCheck=1&_HLS_msn=1&_HLS_part=2");
  EXPECT_FALSE(future->answered);
  pushSeconds(0.4);
  EXPECT_FALSE(future->answered);
  pushSeconds(0.3);
  ASSERT_TRUE(future->answered);
  EXPECT_NE(future->response.body().find("part7.mp4"), std::string::npos);

  // A request far past the live edge, or one whose value is not a number, is refused at once
  // rather than held.
  auto tooFar = ask("/live/stream.m3u8?_HLS_msn=9&_HLS_part=0");
  ASSERT_TRUE(tooFar->answered);
  EXPECT_EQ(tooFar->response.result(), http::status::bad_request);
  auto malformed = ask("/live/stream.m3u8?_HLS_msn=x");
  ASSERT_TRUE(malformed->answered);
  EXPECT_EQ(malformed->response.result(), http::status::bad_request);

  // part9 is not finished at 1.8 s, so the request is held until more frames finish it; part999
  // lies too far ahead to wait for.
  auto hinted = ask("/live/part9.mp4");
  EXPECT_FALSE(hinted->answered);
  pushSeconds(0.3);
  ASSERT_TRUE(hinted->answered);
  EXPECT_EQ(hinted->response.result(), http::status::ok);
  auto gone = ask("/live/part999.mp4");
  ASSERT_TRUE(gone->answered);
  EXPECT_EQ(gone->response.result(), http::status::not_found);
}

// hls.js asks for the part after the last one it saw; when that segment has just been
// closed, the next segment has begun but has no part yet, and the playlist does not list
// it. The answer must wait for that first part: a playlist without anything newer than
// what was asked about leaves hls.js with no part to follow, and it skips the last part of
// the closed segment, leaving a hole in its buffer.
TEST_F(MuxerTest, ARequestBeyondTheLastPartOfASegmentWaitsForTheNextSegmentsFirstPart) {
  pushSeconds(2.04);  // segment 1 closed with parts 5 to 9; segment 2 begun at its key frame
  // Part 5 of segment 1 is one past its last part, 4, so the answer has to wait for part 10,
  // segment 2's first.
  auto beyond = ask("/live/stream.m3u8?_HLS_msn=1&_HLS_part=5");
  EXPECT_FALSE(beyond->answered);
  pushSeconds(0.2);
  ASSERT_TRUE(beyond->answered);
  const std::string& text = beyond->response.body();
  EXPECT_NE(text.find("#EXTINF:1.00000,\nseg1.mp4\n#EXT-X-PROGRAM-DATE-TIME:"), std::string::npos)
      << text;
  EXPECT_NE(text.find("URI=\"part10.mp4\",INDEPENDENT=YES"), std::string::npos) << text;
}

TEST_F(MuxerTest, AHeldRequestGivesUpAfterThreeTargetDurations) {
  pushSeconds(1.1);
  auto held = ask("/live/stream.m3u8?_HLS_msn=2&_HLS_part=0");
  EXPECT_FALSE(held->answered);
  // Three target durations of 1 s make 3 s. Running io_ for 3.3 s lets the hold's timer fire, and
  // the answer is 503.
  io_.run_for(std::chrono::milliseconds(3300));
  ASSERT_TRUE(held->answered);
  EXPECT_EQ(held->response.result(), http::status::service_unavailable);
}

TEST_F(MuxerTest, KeepsOnlyTheConfiguredNumberOfSegments) {
  // 12.1 s closes segments 0 to 11. The playlist now starts at 5, so seg4 has been dropped while
  // seg5 is still served.
  pushSeconds(12.1);
  auto playlist = ask("/live/stream.m3u8");
  ASSERT_TRUE(playlist->answered);
  EXPECT_NE(playlist->response.body().find("#EXT-X-MEDIA-SEQUENCE:5\n"), std::string::npos)
      << playlist->response.body();
  EXPECT_EQ(ask("/live/seg4.mp4")->response.result(), http::status::not_found);
  EXPECT_EQ(ask("/live/seg5.mp4")->response.result(), http::status::ok);
}

// The sound track of one fMP4 part: when it begins and how long each sample lasts.
struct SoundRun {
  uint64_t start = 0;
  std::vector<uint32_t> durations;
};

uint32_t read32(const std::string& data, size_t at) {
  // Each char is widened through uint8_t first so bytes above 0x7F do not sign-extend into the
  // high bits.
  return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
         (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
}

// Calls visit(type, start, end) for each box in [begin, end).
template <typename Visit>
void forEachBox(const std::string& data, size_t begin, size_t end, Visit visit) {
  while (begin + 8 <= end) {
    size_t size = read32(data, begin);
    // A size under 8 would never advance, and one past end would read beyond the parent, so either
    // ends the walk as a failure.
    if (size < 8 || begin + size > end) {
      ADD_FAILURE() << "bad box size " << size;
      return;
    }
    visit(data.substr(begin + 4, 4), begin, begin + size);
    begin += size;
  }
}

// Walks moof, then traf, then the traf's boxes, reading at fixed offsets past the 12-byte full-box
// header. It reads tfhd's track id, tfdt's 64-bit start and trun's sample count, with samples from
// offset 20 at 12 bytes each, duration first.
std::optional<SoundRun> soundRunOf(const std::string& part) {
  std::optional<SoundRun> run;
  forEachBox(part, 0, part.size(), [&](const std::string& type, size_t begin, size_t end) {
    if (type != "moof") return;
    forEachBox(part, begin + 8, end, [&](const std::string& type, size_t begin, size_t end) {
      if (type != "traf") return;
      SoundRun traf;
      bool sound = false;
      forEachBox(part, begin + 8, end, [&](const std::string& type, size_t begin, size_t) {
        if (type == "tfhd") sound = read32(part, begin + 12) == fmp4::kAudioTrackId;
        if (type == "tfdt")
          traf.start = (uint64_t(read32(part, begin + 12)) << 32) | read32(part, begin + 16);
        if (type == "trun") {
          uint32_t count = read32(part, begin + 12);
          for (uint32_t i = 0; i < count; ++i)
            traf.durations.push_back(read32(part, begin + 20 + i * 12));
        }
      });
      // Only the traf whose tfhd names the sound track is kept, so a part without one gives
      // nullopt.
      if (sound) run = traf;
    });
  });
  return run;
}

// The publisher is replaced by one whose sound begins 40 ms after its first key frame (the
// packets before it came while it waited to take over): the sound in the parts must still
// run on without a hole or a stretched packet, or browsers stall there.
TEST_F(MuxerTest, TheSoundRunsOnWithoutHolesAcrossASourceSwitch) {
  send(publisher_, 0, 0, 60);
  Publisher next;
  // An empty string means next has taken over the path from publisher_.
  ASSERT_EQ(path_->addPublisher(next, videoAndSound()), "");
  // next starts its clocks at 10 s (900000 at 90 kHz, 480000 at 48 kHz) and lacks its first two
  // packets. Its sound therefore begins 1920 ticks after its first key frame.
  send(next, 900000, 480000, 60, 2);

  std::optional<SoundRun> last;
  int parts = 0;
  for (uint64_t index = 0;; ++index) {
    auto part = ask("/live/part" + std::to_string(index) + ".mp4");
    if (!part->answered) break;  // the one being made
    ASSERT_EQ(part->response.result(), http::status::ok) << index;
    ++parts;
    auto run = soundRunOf(part->response.body());
    ASSERT_TRUE(run) << "part " << index << " has no sound";
    // Every sound sample must last exactly 960 ticks, so no packet was stretched to cover a gap.
    for (uint32_t duration : run->durations)
      EXPECT_EQ(duration, 960u) << "part " << index;
    if (last) {
      uint64_t lastEnd = last->start;
      for (uint32_t duration : last->durations)
        lastEnd += duration;
      // lastEnd is the previous start plus its durations, so equality rules out both gaps and
      // overlaps.
      EXPECT_EQ(run->start, lastEnd) << "part " << index;
    }
    last = run;
  }
  // 4 s of frames at 0.2 s a part is about 20 parts, one of them still being made.
  EXPECT_GE(parts, 18);
  // next is a local, so it is detached here; publisher_ is detached in TearDown.
  path_->removePublisher(next);
}

}  // namespace
}  // namespace fz::mediaserver
