// Sound and subtitle tracks of real files made with ffmpeg, and of a stand-in ffmpeg that
// prints a description the tests cannot make (Blu-ray picture subtitles).
#include <gtest/gtest.h>

#include "media/tracks.h"
#include "media_maker.h"
#include "temp_folder.h"

namespace fz {
namespace {

class RealTracks : public testing::Test {
 protected:
  // Builds a movie with one video stream, two Opus sound streams and three subtitle streams,
  // encoded as SubRip, ASS and WebVTT from the two SRT files.
  void SetUp() override {
    movie_ = folder_.file("Movie.mkv");
    std::string english = folder_.write("in.en.srt", "1\n00:00:00,500 --> 00:00:01,500\nHello\n");
    std::string french = folder_.write("in.fr.srt", "1\n00:00:00,500 --> 00:00:01,500\nSalut\n");
    // The sound streams are eng with its default cleared and fre as the default. Subtitle 0 is eng
    // and default, 1 is fre with the title Signs and forced, and 2 has no language and the title
    // TRACK 3.
    test::makeMedia({"-f",
                     "lavfi",
                     "-i",
                     "testsrc2=s=160x120:r=10:d=2",
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=f=300:d=2",
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=f=600:d=2",
                     "-i",
                     english,
                     "-i",
                     french,
                     "-i",
                     english,
                     "-map",
                     "0",
                     "-map",
                     "1",
                     "-map",
                     "2",
                     "-map",
                     "3",
                     "-map",
                     "4",
                     "-map",
                     "5",
                     "-c:v",
                     "libx264",
                     "-preset",
                     "ultrafast",
                     "-c:a",
                     "libopus",
                     "-c:s:0",
                     "srt",
                     "-c:s:1",
                     "ass",
                     "-c:s:2",
                     "webvtt",
                     "-metadata:s:a:0",
                     "language=eng",
                     "-metadata:s:a:1",
                     "language=fre",
                     "-disposition:a:0",
                     "0",
                     "-disposition:a:1",
                     "default",
                     "-metadata:s:s:0",
                     "language=eng",
                     "-metadata:s:s:1",
                     "language=fre",
                     "-metadata:s:s:1",
                     "title=Signs",
                     "-metadata:s:s:2",
                     "title=TRACK 3",
                     "-disposition:s:0",
                     "default",
                     "-disposition:s:1",
                     "forced",
                     movie_});
    // The movie holds its own copies of the cues, so the source files are deleted and the folder
    // holds only the movie.
    std::filesystem::remove(english);
    std::filesystem::remove(french);
  }

  test::TempFolder folder_;
  std::string movie_;
};

TEST_F(RealTracks, AudioTracksInStreamOrder) {
  EXPECT_EQ(audioTracks(movie_), (std::vector<AudioTrack>{{0, "eng", false}, {1, "fre", true}}));
  // The two-letter request matches the three-letter eng, which beats the default fre track.
  EXPECT_EQ(pickAudio(audioTracks(movie_), "en")->Index, 0);
  // No track is Japanese, so the default track wins.
  EXPECT_EQ(pickAudio(audioTracks(movie_), "ja")->Index, 1);
  EXPECT_TRUE(audioTracks(folder_.file("missing.mkv")).empty());
}

TEST_F(RealTracks, EmbeddedSubtitlesAreLabelled) {
  std::vector<Track> want = {
      {"s:0", "embedded", 0, "subrip", "", "eng", "English", true},
      {"s:1", "embedded", 1, "ass", "", "fre", "French \u2013 Signs (forced)", true},
      // No language; a title that only differs from the label in case adds nothing.
      {"s:2", "embedded", 2, "webvtt", "", "", "Track 3", true},
  };
  // A label joins the language name, an en dash and the title, then adds (forced). SubRip streams
  // report the codec name subrip, and the default disposition doesn't show in the label.
  EXPECT_EQ(embeddedSubtitles(movie_), want);
}

TEST_F(RealTracks, FindTracksAddsFilesBesideAndAttached) {
  std::string beside = folder_.write("movie.eng.srt", "1\n00:00:01,000 --> 00:00:02,000\nx\n");
  test::TempFolder elsewhere;
  std::string attached = elsewhere.write("Spanish.srt", "");
  // The attached list holds the beside file again, a missing file and a repeated file.
  std::vector<Track> found =
      findTracks(movie_, {attached, beside, elsewhere.file("gone.srt"), attached});

  std::vector<std::string> keys;
  for (const Track& track : found)
    keys.push_back(track.Key);
  // Embedded streams come first, then the file beside the movie, then the attached files; the
  // missing path and both duplicates are dropped.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"s:0", "s:1", "s:2", "file:" + beside, "file:" + attached}));
  // The beside file matches Movie.mkv even though its case differs, and it keeps the three-letter
  // code it was named with.
  EXPECT_EQ(found[3].Label, "English (movie.eng.srt)");
  EXPECT_EQ(found[3].Lang, "eng");
  EXPECT_EQ(found[4].Label, "Spanish (Spanish.srt)");
  // A language named by its English word gets the two-letter code.
  EXPECT_EQ(found[4].Lang, "es");

  // The three embedded streams plus movie.eng.srt beside the movie.
  EXPECT_EQ(findSubtitles(movie_).size(), 4u);
  EXPECT_TRUE(findTracks(folder_.file("missing.mkv"), {}).empty());
}

TEST(DescribedTracks, PictureSubtitlesCanOnlyBeBurnedIn) {
  // The tracks are read from this printed stream description, whose subtitle streams all use
  // picture codecs.
  test::FakeFfmpeg ffmpeg(
      "Input #0, mpegts, from 'disc.m2ts':\n"
      "  Duration: 00:01:00.00, start: 0.000000, bitrate: 30000 kb/s\n"
      "  Stream #0:0[0x1011]: Video: h264 (High) (HDMV / 0x564D4448), yuv420p\n"
      "  Stream #0:1[0x1100](eng): Audio: ac3, 48000 Hz, 5.1(side) (default)\n"
      "  Stream #0:2[0x1200](fre): Subtitle: hdmv_pgs_subtitle (default)\n"
      "  Stream #0:3[0x1201](ger): Subtitle: hdmv_pgs_subtitle (forced)\n"
      "    Metadata:\n"
      "      title           : German\n"
      "  Stream #0:4[0x1202](xyz): Subtitle: dvd_subtitle\n"
      "    Metadata:\n"
      "      title           : Commentary\n"
      "At least one output file must be specified\n");
  // Subtitle indexes count subtitle streams only, so stream 0:2 becomes s:0. Picture codecs get
  // Text false and a burn-in-only note, and the unknown code xyz is shown upper-cased as its own
  // name.
  std::vector<Track> want = {
      {"s:0", "embedded", 0, "hdmv_pgs_subtitle", "", "fre", "French [picture: burn-in only]",
       false},
      {"s:1", "embedded", 1, "hdmv_pgs_subtitle", "", "ger",
       "German (forced) [picture: burn-in only]", false},
      {"s:2", "embedded", 2, "dvd_subtitle", "", "xyz",
       "XYZ \u2013 Commentary [picture: burn-in only]", false},
  };
  EXPECT_EQ(embeddedSubtitles("/discs/disc.m2ts"), want);
  // The single ac3 stream is the only sound track, and its (default) mark sets default.
  EXPECT_EQ(audioTracks("/discs/disc.m2ts"), (std::vector<AudioTrack>{{0, "eng", true}}));
}

}  // namespace
}  // namespace fz
