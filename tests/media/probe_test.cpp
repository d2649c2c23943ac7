// Probing real files that the tests make with ffmpeg.
#include "media/probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "media/inspect.h"
#include "media/kinds.h"
#include "media_maker.h"
#include "temp_folder.h"

namespace fz {
namespace {

// True when text finishes with end. The size check comes first so the compare never starts before
// the beginning of text.
bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class ProbeRealFiles : public testing::Test {
 protected:
  test::TempFolder folder_;
};

// Makes a movie with sound, a silent movie, a half-second silent clip, a still PNG, an MP3
// carrying that PNG as attached cover art, and a subtitle-only text file.
TEST_F(ProbeRealFiles, TellsWhatEachFileHoldsAndWhetherItPlays) {
  std::string movie = folder_.file("movie.mp4");
  test::makeMovie(movie);
  std::string silent = folder_.file("silent.mkv");
  test::makeMovie(silent, 2, false);
  std::string blink = folder_.file("blink.mkv");
  test::makeMovie(blink, 0.5, false);
  std::string cover = folder_.file("cover.png");
  test::makeMedia({"-f", "lavfi", "-i", "color=c=red:s=64x64", "-frames:v", "1", cover});
  std::string song = folder_.file("song.mp3");
  test::makeMedia({"-f",
                   "lavfi",
                   "-i",
                   "sine=f=330:d=2",
                   "-i",
                   cover,
                   "-map",
                   "0",
                   "-map",
                   "1",
                   "-c:a",
                   "libmp3lame",
                   "-c:v",
                   "png",
                   "-disposition:v",
                   "attached_pic",
                   "-id3v2_version",
                   "3",
                   "-metadata",
                   "title=Song",
                   song});
  std::string subtitlesOnly = folder_.write("lines.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");

  struct Case {
    std::string path;
    std::string video, audio;
    double duration;  // roughly
    bool playable;
  };
  // A file plays if it has sound, or a picture at least a second long, so the half-second clip and
  // the still picture fail. The MP3's attached cover is not reported as Video, and kindOf still
  // calls the file audio.
  for (const Case& c : std::vector<Case>{
           {movie, "h264", "aac", 2, true},
           {silent, "h264", "", 2, true},
           {blink, "h264", "", 0.5, false},  // picture only and shorter than a second
           {song, "", "mp3", 2, true},       // the cover is not a picture stream
           {cover, "png", "", 0, false},     // a still picture: its length is unknown
       }) {
    SCOPED_TRACE(c.path);
    Probe got = probe(c.path);
    EXPECT_EQ(got.Error, "");
    EXPECT_EQ(got.Video, c.video);
    EXPECT_EQ(got.Audio, c.audio);
    EXPECT_NEAR(got.Duration, c.duration, 0.2);
    EXPECT_EQ(playable(c.path), c.playable);
  }
  EXPECT_EQ(kindOf(song), "audio");

  // A file ffmpeg reads but that holds neither picture nor sound gives "nothing to play".
  Probe nothing = probe(subtitlesOnly);
  EXPECT_EQ(nothing.Error, "nothing to play");
  EXPECT_FALSE(playable(subtitlesOnly));
}

TEST_F(ProbeRealFiles, DamagedAndMissingFilesReportFfmpegsLastLine) {
  std::string movie = folder_.file("movie.mp4");
  test::makeMovie(movie);
  std::string truncated = folder_.file("truncated.mp4");
  {
    // The truncated copy keeps the first third of the movie's bytes.
    std::ifstream in(movie, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  }
  std::string noise;
  // A fixed seed makes the noise file the same on every run.
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i)
    noise += static_cast<char>(random());
  std::string garbage = folder_.write("garbage.mkv", noise);
  std::string empty = folder_.write("empty.mp4", "");

  struct Case {
    std::string path;
    std::string errorEnd;
  };
  // Each error ends with the file's path and ffmpeg's message, so only the end is compared. Video,
  // Audio and Duration stay empty in every case.
  for (const Case& c : std::vector<Case>{
           {truncated, "truncated.mp4: Invalid data found when processing input"},
           {folder_.file("missing.mkv"), "missing.mkv: No such file or directory"},
           {empty, "empty.mp4: Invalid data found when processing input"},
           {garbage, "garbage.mkv: Invalid data found when processing input"},
       }) {
    SCOPED_TRACE(c.path);
    Probe got = probe(c.path);
    EXPECT_TRUE(endsWith(got.Error, c.errorEnd)) << got.Error;
    EXPECT_EQ(got.Video, "");
    EXPECT_EQ(got.Audio, "");
    EXPECT_EQ(got.Duration, 0);
    EXPECT_FALSE(playable(c.path));
  }
}

TEST_F(ProbeRealFiles, NamesThatLookLikeOptionsOrProtocolsAreReadAsFiles) {
  std::string movie = folder_.file("movie.mp4");
  test::makeMovie(movie);
  std::filesystem::copy_file(movie, folder_.file("-i"));
  std::filesystem::create_directory(folder_.file("concat:x"));
  std::filesystem::copy_file(movie, folder_.file("concat:x/y.mp4"));

  std::string before = std::filesystem::current_path();
  // Running from inside the folder passes "-i" and "concat:x/y.mp4" as relative names. To ffmpeg
  // these look like an option and a protocol.
  std::filesystem::current_path(folder_.path());
  Probe dash = probe("-i");
  Probe protocol = probe("concat:x/y.mp4");
  std::filesystem::current_path(before);

  EXPECT_EQ(dash.Error, "");
  EXPECT_EQ(dash.Video, "h264");
  EXPECT_EQ(protocol.Error, "");
  EXPECT_EQ(protocol.Audio, "aac");
}

TEST_F(ProbeRealFiles, WithoutFfmpegEveryProbeSaysSo) {
  // PATH points at the temp folder, which has no ffmpeg in it. It is restored straight after the
  // probe, before any expectation can fail.
  std::string saved = std::getenv("PATH");
  ::setenv("PATH", folder_.path().c_str(), 1);
  Probe got = probe("/any/movie.mkv");
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(got.Error, "ffmpeg not found (sudo apt install ffmpeg)");
}

// FakeFfmpeg prints a made-up description where "Duration: N/A" gives a length of 0. Sound of
// unknown length still plays, but a picture of unknown length doesn't. Printing nothing at all is
// reported as a read error.
TEST(ProbeUnknownLength, SoundPlaysButPicturesNeedASecond) {
  const std::string head = "Input #0, x, from 'y':\n  Duration: N/A, bitrate: N/A\n";
  {
    test::FakeFfmpeg ffmpeg(head + "  Stream #0:0: Audio: vorbis, 44100 Hz\n");
    Probe got = probe("/streams/live.ogg");
    EXPECT_EQ(got.Error, "");
    EXPECT_EQ(got.Duration, 0);
    EXPECT_TRUE(playable("/streams/live.ogg"));
  }
  {
    test::FakeFfmpeg ffmpeg(head + "  Stream #0:0: Video: mjpeg, yuvj420p\n");
    EXPECT_EQ(probe("/streams/cam.mjpeg").Video, "mjpeg");
    EXPECT_FALSE(playable("/streams/cam.mjpeg"));
  }
  {
    test::FakeFfmpeg ffmpeg("");  // printed nothing at all
    EXPECT_EQ(probe("/streams/x").Error, "ffmpeg couldn't read it");
  }
}

// Title, artist and each stream's kind, codec and language are reported as the file states them,
// so the language stays "ger" rather than becoming "de".
TEST_F(ProbeRealFiles, InspectReadsTitleArtistAndStreams) {
  std::string song = folder_.file("song.m4a");
  test::makeMedia({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", "-metadata", "title=A Title",
                   "-metadata", "artist=An Artist", "-metadata:s:a:0", "language=ger", song});
  Inspection got = inspect(song);
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.title, "A Title");
  EXPECT_EQ(got.artist, "An Artist");
  // The m4a holds a single audio stream.
  ASSERT_EQ(got.streams.size(), 1u);
  EXPECT_EQ(got.streams[0].Kind, "Audio");
  EXPECT_EQ(got.streams[0].Codec, "aac");
  EXPECT_EQ(got.streams[0].Lang, "ger");
  EXPECT_NEAR(got.duration, 1, 0.1);
}

}  // namespace
}  // namespace fz
