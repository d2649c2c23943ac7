/*
 * Tests the MP4 reader and Path, which hands frames from a publisher or from a looping standby
 * clip to its readers. The reader tests build a clip with makeClip, load it, and check its
 * description, frame order, frame counts and key-frame layout, then feed the parser truncated
 * bytes. The Path tests drive a boost::asio io_context by hand with run_for, so the standby loop
 * only advances while a test runs it. Publishers and readers are fakes that record what Path calls
 * on them. Video timestamps here are on a 90 kHz clock, where 3000 ticks is one frame at 30 fps.
 */
#include "clip_fixture.h"
#include "mediaserver/media/h264.h"
#include "mediaserver/media/mp4_reader.h"
#include "mediaserver/media/path.h"

#include <boost/asio/io_context.hpp>

#include <fstream>

namespace fz::mediaserver {
namespace {

using testing::makeClip;
using testing::TempDir;

TEST(Mp4ReaderTest, ReadsAnH264AndOpusClip) {
  TempDir dir;
  Mp4Clip clip;
  // makeClip takes the directory, a file name, a length in seconds and a frame size. loadMp4Clip
  // returns an empty string on success and an error text otherwise.
  ASSERT_EQ(loadMp4Clip(makeClip(dir, "clip.mp4", 2, "1280x720"), clip), "");
  EXPECT_TRUE(clip.description.hasVideo);
  EXPECT_TRUE(clip.description.hasAudio);
  EXPECT_EQ(clip.description.audioChannels, 2);
  EXPECT_EQ(clip.durationMicros, 2'000'000);
  // The SPS kept in the description is parsed back, so the size is checked from the bitstream
  // itself. The 4d after avc1. is the H.264 profile byte for Main profile.
  auto info = h264::parseSps(clip.description.sps);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 1280);
  EXPECT_EQ(info->height, 720);
  EXPECT_EQ(h264::codecString(clip.description.sps).substr(0, 7), "avc1.4d");

  size_t video = 0, keys = 0, audio = 0;
  int64_t last = -1;
  for (const auto& frame : clip.frames) {
    // Frames of both tracks come in one list ordered by micros(), with equal values allowed.
    EXPECT_GE(frame->micros(), last);
    last = frame->micros();
    if (frame->kind == TrackKind::audio) {
      ++audio;
      continue;
    }
    ++video;
    if (frame->keyFrame) {
      ++keys;
      // The low five bits of each NAL header are its type. A key frame must open with SPS (7) and
      // PPS (8), followed by at least one more NAL.
      std::vector<uint8_t> types;
      h264::forEachNal(*frame->data,
                       [&](std::span<const uint8_t> n) { types.push_back(n[0] & 0x1F); });
      ASSERT_GE(types.size(), 3u);
      EXPECT_EQ(types[0], 7);
      EXPECT_EQ(types[1], 8);
    }
  }
  // Two seconds at 30 frames per second give 60 video frames, and one key frame per second gives
  // 2.
  EXPECT_EQ(video, 60u);
  EXPECT_EQ(keys, 2u);
  EXPECT_GE(audio, 95u);  // 20 ms packets for 2 s
  // Playback must be able to start at the first frame of the list, so that frame must be a key
  // frame.
  EXPECT_TRUE(clip.frames.front()->keyFrame);
}

TEST(Mp4ReaderTest, RefusesBrokenFiles) {
  TempDir dir;
  std::string file = makeClip(dir, "clip.mp4", 1);
  std::ifstream in(file, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Mp4Clip clip;
  // Three bytes, and the first half of a real file, must both give an error text.
  EXPECT_NE(parseMp4Clip(Bytes{1, 2, 3}, clip), "");
  EXPECT_NE(parseMp4Clip(Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2), clip), "");
  // Every truncation of the index must fail cleanly, never read out of bounds.
  for (size_t cut = 8; cut < bytes.size(); cut += bytes.size() / 97 + 1) {
    // The step of bytes.size() / 97 + 1 keeps the number of cuts near 97 whatever the file size,
    // starting at 8 bytes. The result is ignored because only failing without a crash is checked.
    Bytes truncated(bytes.begin(), bytes.begin() + cut);
    Mp4Clip partial;
    parseMp4Clip(truncated, partial);
  }
  // A file that does not exist gives an error text rather than an empty clip.
  EXPECT_NE(loadMp4Clip((dir.path() / "missing.mp4").string(), clip), "");
}

// A publisher and a reader that the test drives by hand.
struct FakePublisher : PathPublisher {
  // Set by onReplaced, which Path calls when a newer publisher takes the path over.
  bool replaced = false;
  void onReplaced() override { replaced = true; }
  const char* sourceType() const override { return "rtspSession"; }
  std::string sourceId() const override { return "fake"; }
};

struct RecordingReader : PathReader {
  std::vector<FramePtr> frames;
  // Set by onSourceLost when the path has nothing left to play.
  bool lost = false;
  void onFrame(const FramePtr& frame) override { frames.push_back(frame); }
  void onSourceLost() override { lost = true; }
  const char* readerType() const override { return "rtspSession"; }
  std::string readerId() const override { return "reader"; }
};

// Builds a one-NAL access unit: header 0x65 is an IDR slice (type 5) and 0x41 a non-IDR slice
// (type 1). appendNal puts four bytes before the NAL, so the header ends up at data[4], which the
// takeover test reads.
FramePtr videoFrame(int64_t pts, bool key) {
  auto data = std::make_shared<Bytes>();
  h264::appendNal(*data, Bytes{static_cast<uint8_t>(key ? 0x65 : 0x41), 1, 2});
  return makeFrame(TrackKind::video, key, pts, data);
}

// EXPECT is used here rather than ASSERT because gtest's ASSERT macros only compile in functions
// returning void.
std::shared_ptr<Mp4Clip> loadClip(const TempDir& dir) {
  auto clip = std::make_shared<Mp4Clip>();
  EXPECT_EQ(loadMp4Clip(makeClip(dir, "standby.mp4", 1), *clip), "");
  return clip;
}

// Checks that video pts rise strictly across every switch between the loop and a publisher. Audio
// frames are not compared.
void expectRisingVideo(const std::vector<FramePtr>& frames) {
  int64_t last = INT64_MIN;
  for (const auto& frame : frames) {
    if (frame->kind != TrackKind::video) continue;
    EXPECT_GT(frame->pts, last);
    last = frame->pts;
  }
}

TEST(PathTest, TheStandbyLoopKeepsCountingAcrossRounds) {
  TempDir dir;
  boost::asio::io_context io;
  PathConfig config;
  config.name = "live";
  // A path with a standby clip is available to readers before any publisher arrives, yet it is not
  // online.
  Path path(io, "live", config, loadClip(dir));
  RecordingReader reader;
  path.addReader(reader);
  EXPECT_TRUE(path.available());
  EXPECT_FALSE(path.online());
  // 2.3 seconds of a one-second clip cover two full rounds and part of a third.
  io.run_for(std::chrono::milliseconds(2300));
  path.removeReader(reader);
  size_t video = 0;
  for (const auto& frame : reader.frames)
    video += frame->kind == TrackKind::video ? 1 : 0;
  EXPECT_GE(video, 60u);  // more than two rounds of a one-second clip
  expectRisingVideo(reader.frames);
  // The step between rounds is one frame, like every other step.
  int64_t previous = -1;
  for (const auto& frame : reader.frames) {
    if (frame->kind != TrackKind::video) continue;
    if (previous >= 0) {
      // A jump or a repeat at the seam between rounds would break this equality.
      EXPECT_EQ(frame->pts - previous, 3000);
    }
    previous = frame->pts;
  }
}

TEST(PathTest, APublisherTakesOverAtItsKeyFrameAndTheLoopComesBack) {
  TempDir dir;
  boost::asio::io_context io;
  PathConfig config;
  config.name = "live";
  Path path(io, "live", config, loadClip(dir));
  RecordingReader reader;
  path.addReader(reader);
  // Lets the standby loop play for half a second before the publisher arrives.
  io.run_for(std::chrono::milliseconds(500));

  FakePublisher publisher;
  StreamDescription description;
  description.hasVideo = true;
  ASSERT_EQ(path.addPublisher(publisher, description), "");
  EXPECT_TRUE(path.online());
  size_t before = reader.frames.size();
  // Until its first key frame arrives, the publisher's frames are dropped, so the reader never
  // gets a delta frame without its reference.
  path.publisherFrame(publisher, videoFrame(777000, false));  // not a key frame: ignored
  path.publisherFrame(publisher, videoFrame(780000, true));
  ASSERT_EQ(reader.frames.size(), before + 1);
  const auto& first = reader.frames.back();
  EXPECT_TRUE(first->keyFrame);
  // Byte 4 is the NAL header after appendNal's four-byte prefix, so 0x65 shows this is the
  // publisher's IDR frame and not one from the loop.
  EXPECT_EQ(first->data->at(4), 0x65);
  for (int i = 1; i < 10; ++i)
    path.publisherFrame(publisher, videoFrame(780000 + i * 3000, false));
  io.restart();
  io.run_for(std::chrono::milliseconds(300));  // the loop is quiet while the publisher plays
  // One key frame plus nine deltas makes ten frames, with nothing from the loop in between.
  EXPECT_EQ(reader.frames.size(), before + 10);

  path.removePublisher(publisher);
  EXPECT_FALSE(path.online());
  io.restart();
  io.run_for(std::chrono::milliseconds(300));
  // With the publisher gone and a standby clip loaded, the loop resumes and the reader is kept
  // rather than told the source is lost.
  EXPECT_GT(reader.frames.size(), before + 10);
  EXPECT_FALSE(reader.lost);
  expectRisingVideo(reader.frames);
  path.removeReader(reader);
}

TEST(PathTest, OverridingAndKeepingPublishers) {
  boost::asio::io_context io;
  PathConfig live;
  live.name = "live";
  // No standby clip here, so the path has nothing to fall back to.
  Path path(io, "live", live, nullptr);
  FakePublisher first, second;
  ASSERT_EQ(path.addPublisher(first, {}), "");
  ASSERT_EQ(path.addPublisher(second, {}), "");
  // By default a second publisher replaces the first, and the first is told through onReplaced.
  EXPECT_TRUE(first.replaced);
  EXPECT_EQ(path.publisher(), &second);

  PathConfig voice;
  voice.name = "~^call-";
  // With overriding off, the path keeps its first publisher and refuses later ones with an error
  // text.
  voice.overridePublisher = false;
  Path call(io, "call-x", voice, nullptr);
  FakePublisher owner, intruder;
  ASSERT_EQ(call.addPublisher(owner, {}), "");
  EXPECT_NE(call.addPublisher(intruder, {}), "");
  EXPECT_FALSE(owner.replaced);
  EXPECT_EQ(call.publisher(), &owner);

  RecordingReader reader;
  call.addReader(reader);
  call.removePublisher(owner);
  // Without a standby clip, losing the only publisher tells the reader the source is lost, and the
  // path becomes idle.
  EXPECT_TRUE(reader.lost);
  EXPECT_TRUE(call.idle());
}

TEST(PathTest, BrokenTimestampsNeitherGoBackNorLeapAhead) {
  boost::asio::io_context io;
  PathConfig config;
  config.name = "live";
  Path path(io, "live", config, nullptr);
  RecordingReader reader;
  path.addReader(reader);
  FakePublisher publisher;
  StreamDescription description;
  description.hasVideo = true;
  ASSERT_EQ(path.addPublisher(publisher, description), "");
  path.publisherFrame(publisher, videoFrame(0, true));
  path.publisherFrame(publisher, videoFrame(3000, false));
  path.publisherFrame(publisher, videoFrame(3000, false));                // repeated
  path.publisherFrame(publisher, videoFrame(1000, false));                // slightly back
  // Five hours ahead at 90 kHz. The path shifts this frame and every later one back, so the stream
  // moves forward by one frame's step.
  path.publisherFrame(publisher, videoFrame(90000LL * 3600 * 5, false));  // hours ahead
  path.publisherFrame(publisher, videoFrame(90000LL * 3600 * 5 + 3000, false));
  // The repeated pts and the one that goes back are both dropped, so only four of the six frames
  // reach the reader.
  ASSERT_EQ(reader.frames.size(), 4u);
  // The leap becomes one frame's step (offsets are whole milliseconds, so within one).
  EXPECT_GT(reader.frames[2]->pts, 6000 - 90);
  EXPECT_LE(reader.frames[2]->pts, 6000);
  // The next frame keeps the same shift, so the publisher's own 3000-tick step survives.
  EXPECT_EQ(reader.frames[3]->pts - reader.frames[2]->pts, 3000);
  path.removeReader(reader);
}

}  // namespace
}  // namespace fz::mediaserver
