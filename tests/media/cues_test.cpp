// Cues of real subtitle tracks, converted by the real ffmpeg.
#include <gtest/gtest.h>

#include "media/cue.h"
#include "media_maker.h"
#include "temp_folder.h"

namespace fz {
namespace {

// The italic tags, the "&amp;" entity and the two-line cue let the tests check markup removal and
// the offset.
const std::string kEnglish =
    "1\n00:00:00,500 --> 00:00:01,250\n<i>Hello</i> &amp; welcome\n\n"
    "2\n00:00:01,500 --> 00:00:02,000\nTwo\nlines\n";

TEST(Cues, FromASubtitleFileWithTheOffset) {
  test::TempFolder folder;
  std::string file = folder.write("movie.en.srt", kEnglish);
  Track track{"file:" + file, "file", 0, "", file, "en", "English (movie.en.srt)", true};
  // An offset of 2 moves 0.5–1.25 to 2.5–3.25; the tags go, "&amp;" becomes "&", and the line
  // break inside a cue stays.
  std::vector<Cue> want = {{2.5, 3.25, "Hello & welcome"}, {3.5, 4, "Two\nlines"}};
  EXPECT_EQ(cues(track, folder.file("movie.mkv"), 2), want);
}

TEST(Cues, FromAStreamInsideTheMovie) {
  test::TempFolder folder;
  std::string english = folder.write("in.srt", kEnglish);
  std::string french = folder.write("fr.srt", "1\n00:00:01,000 --> 00:00:02,500\nSalut\n");
  std::string movie = folder.file("movie.mkv");
  // The mkv gets the picture as stream 0 and the English and French subtitles after it, so the
  // subtitle with index 1 is the French one.
  test::makeMedia({"-f",      "lavfi",     "-i",   "testsrc2=s=160x120:r=10:d=3",
                   "-i",      english,     "-i",   french,
                   "-map",    "0",         "-map", "1",
                   "-map",    "2",         "-c:v", "libx264",
                   "-preset", "ultrafast", "-c:s", "srt",
                   movie});
  Track second{"s:1", "embedded", 1, "subrip", "", "fre", "French", true};
  // A negative offset moves the cue earlier: 1.0–2.5 becomes 0.5–2.0.
  EXPECT_EQ(cues(second, movie, -0.5), (std::vector<Cue>{{0.5, 2, "Salut"}}));
  Track first{"s:0", "embedded", 0, "subrip", "", "", "Track 1", true};
  EXPECT_EQ(cues(first, movie, 0).size(), 2u);
}

TEST(Cues, NoneForPictureTracksOrWhatFfmpegCantRead) {
  test::TempFolder folder;
  Track picture{"s:0", "embedded", 0, "hdmv_pgs_subtitle", "", "", "x", false};
  EXPECT_TRUE(cues(picture, folder.file("movie.mkv"), 0).empty());
  std::string garbage = folder.write("garbage.srt", std::string("\xff\xfe\x00\x01garbage", 11));
  Track broken{"file:" + garbage, "file", 0, "", garbage, "", "x", true};
  // Bytes ffmpeg can't read, a missing file and a stream in a missing movie each give an empty
  // list rather than an error.
  EXPECT_TRUE(cues(broken, "", 0).empty());
  Track gone{"file:/nowhere/gone.srt", "file", 0, "", "/nowhere/gone.srt", "", "x", true};
  EXPECT_TRUE(cues(gone, "", 0).empty());
  Track missingStream{"s:4", "embedded", 4, "subrip", "", "", "x", true};
  EXPECT_TRUE(cues(missingStream, folder.file("none.mkv"), 0).empty());
}

TEST(Cues, CuesInAnotherEncodingDontBreakTheRest) {
  test::TempFolder folder;
  // Latin-1 text that ffmpeg refuses, broken times, and a good cue after them.
  std::string file = folder.write("latin.srt",
                                  "1\r\n00:00:01,000 --> 00:00:02,500\r\nCaf\xe9 cr\xe8me\r\n\r\n"
                                  "2\r\n00:00:0x,000 --> 00:00:04,000\r\nbroken\r\n\r\n"
                                  "3\r\n00:00:05,000 --> 00:00:06,000\r\nplain\r\n");
  Track track{"file:" + file, "file", 0, "", file, "", "x", true};
  std::vector<Cue> found = cues(track, "", 0);
  ASSERT_FALSE(found.empty());
  // The cue after the broken time line still arrives, with its start of 5.
  EXPECT_EQ(found.back().Start, 5);
  EXPECT_EQ(found.back().Text, "plain");
  // Each cue that is kept is dumped as JSON, so no kept text may hold bytes the serializer
  // rejects.
  for (const Cue& cue : found)
    EXPECT_NO_THROW(Json(cue).dump());
}

}  // namespace
}  // namespace fz
