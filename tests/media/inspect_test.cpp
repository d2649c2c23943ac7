/*
 * Checks parseInspect, which reads the text ffmpeg prints when it describes an input and returns
 * the title, artist, duration, an error and one entry per stream. The cases form two parameterised
 * sets, descriptions captured from real files and hand-written edge cases, and the same test
 * compares each one field by field. A last test feeds very large and binary text.
 */
#include "media/inspect.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fz {
namespace {

// Reads a captured description from the folder that FZ_MEDIA_FIXTURES names at build time. The
// emptiness check makes a missing or moved fixture fail loudly instead of being parsed as empty
// output, which would only report "ffmpeg couldn't read it".
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(FZ_MEDIA_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << name;
  return text.str();
}

// Expected fields of one stream, in the order of the stream lines. Kind and codec come from the
// line itself and lang from the parentheses after the stream number, with "und" kept as it stands.
// The title comes from the stream's own metadata, and the default and forced flags come from the
// "(default)" and "(forced)" marks.
struct StreamCase {
  std::string kind, codec, lang, title;
  bool isDefault, forced, cover;
};

// Counts are compared first, so an extra or skipped stream line stops the check before indexing
// past the end; each field then reports with its stream number.
void expectStreams(const Inspection& got, const std::vector<StreamCase>& want) {
  ASSERT_EQ(got.streams.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("stream " + std::to_string(i));
    EXPECT_EQ(got.streams[i].Kind, want[i].kind);
    EXPECT_EQ(got.streams[i].Codec, want[i].codec);
    EXPECT_EQ(got.streams[i].Lang, want[i].lang);
    EXPECT_EQ(got.streams[i].Title, want[i].title);
    EXPECT_EQ(got.streams[i].Default, want[i].isDefault);
    EXPECT_EQ(got.streams[i].Forced, want[i].forced);
    EXPECT_EQ(got.streams[i].Cover, want[i].cover);
  }
}

// One description with everything it must give: duration in seconds, and an error that in the
// captured failures is ffmpeg's own last line in the form "path: reason".
struct DescriptionCase {
  std::string name;
  std::string output;
  std::string title, artist, error;
  double duration;
  std::vector<StreamCase> streams;
};

// Both sets of cases run through this one test, and each instance is named after its case.
class ParseInspect : public testing::TestWithParam<DescriptionCase> {};

// The edge cases pin down these rules: empty or blank text gives "ffmpeg couldn't read it", and
// otherwise text with no input gives its last non-blank line, trimmed. "N/A" leaves the duration
// at 0, while "01:02:03.50" gives 3723.5. Carriage returns, even doubled ones, are dropped before
// reading.
TEST_P(ParseInspect, ReadsTheDescription) {
  const DescriptionCase& c = GetParam();
  // The file's title and artist come only from four-blank lines before the first stream and
  // outside "Chapters:", and the later of two title lines wins with its blanks trimmed. A stream's
  // title comes from its six-blank metadata lines, and other indents are skipped.
  Inspection got = parseInspect(c.output);
  EXPECT_EQ(got.title, c.title);
  EXPECT_EQ(got.artist, c.artist);
  EXPECT_EQ(got.error, c.error);
  // Durations use EXPECT_DOUBLE_EQ, so values such as 2.04 and 3723.5 must match to within a few
  // units in the last place, not merely be close.
  EXPECT_DOUBLE_EQ(got.duration, c.duration);
  // A stream line needs exactly two leading blanks, a closed bracket if it opens one, and a codec
  // after the kind. "Data" counts as a kind and "()" gives an empty language, so
  // unusualStreamLines keeps only its first two lines.
  expectStreams(got, c.streams);
}

// Descriptions printed by ffmpeg 5.1 for files made with it.
INSTANTIATE_TEST_SUITE_P(
    Captured, ParseInspect,
    testing::Values(DescriptionCase{"mp4",
                                    fixture("movie_mp4.txt"),
                                    "A Test Movie",
                                    "",
                                    "",
                                    2.0,
                                    {{"Video", "h264", "und", "", true, false, false},
                                     {"Audio", "aac", "eng", "", true, false, false}}},
                    DescriptionCase{"mp3WithCover",
                                    fixture("song_mp3.txt"),
                                    "Song Title",
                                    "The Artist",
                                    "",
                                    2.04,
                                    {{"Audio", "mp3", "", "", false, false, false},
                                     {"Video", "png", "", "", false, false, true}}},
                    DescriptionCase{"mkvWithChaptersAndSubtitles",
                                    fixture("movie_mkv.txt"),
                                    "Chaptered",
                                    "",
                                    "",
                                    2.01,
                                    {{"Video", "h264", "", "", false, false, false},
                                     {"Audio", "opus", "fre", "", false, false, false},
                                     {"Subtitle", "subrip", "eng", "", true, false, false},
                                     {"Subtitle", "ass", "fre", "Signs", false, true, false}}},
                    DescriptionCase{"stillPicture",
                                    fixture("still_png.txt"),
                                    "",
                                    "",
                                    "",
                                    0,
                                    {{"Video", "png", "", "", false, false, false}}},
                    DescriptionCase{
                        "truncated",
                        fixture("truncated_mp4.txt"),
                        "",
                        "",
                        "/media/truncated.mp4: Invalid data found when processing input",
                        0,
                        {}},
                    DescriptionCase{"missing",
                                    fixture("missing_mkv.txt"),
                                    "",
                                    "",
                                    "/media/missing.mkv: No such file or directory",
                                    0,
                                    {}}),
    [](const auto& info) { return info.param.name; });

// Shapes of the description written out by hand.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ParseInspect,
    testing::Values(
        DescriptionCase{"empty", "", "", "", "ffmpeg couldn't read it", 0, {}},
        DescriptionCase{"onlyBlankLines", "\n   \n\t\n", "", "", "ffmpeg couldn't read it", 0, {}},
        DescriptionCase{"lastLineIsTrimmed",
                        "first problem\n  the real one  \n\n",
                        "",
                        "",
                        "the real one",
                        0,
                        {}},
        DescriptionCase{"unknownDurationWithSound",
                        "Input #0, ogg, from 'x.ogg':\n"
                        "  Duration: N/A, start: 0.000000, bitrate: N/A\n"
                        "  Stream #0:0: Audio: vorbis, 44100 Hz, stereo, fltp\n",
                        "",
                        "",
                        "",
                        0,
                        {{"Audio", "vorbis", "", "", false, false, false}}},
        DescriptionCase{"longDurationWithoutFraction",
                        "Input #0, x, from 'y':\n  Duration: 12:34:56, start: 0\n",
                        "",
                        "",
                        "",
                        12 * 3600 + 34 * 60 + 56,
                        {}},
        DescriptionCase{"pictureSubtitles",
                        "Input #0, mpegts, from 'x.m2ts':\n"
                        "  Duration: 01:02:03.50, start: 0.000000, bitrate: 30000 kb/s\n"
                        "  Stream #0:0[0x1011]: Video: h264 (High) (HDMV / 0x564D4448), yuv420p\n"
                        "  Stream #0:1[0x1100](fre): Subtitle: hdmv_pgs_subtitle (default)\n"
                        "  Stream #0:2[0x1101](eng): Subtitle: hdmv_pgs_subtitle ([144][0][0][0] "
                        "/ 0x0090) (forced)\n",
                        "",
                        "",
                        "",
                        3723.5,
                        {{"Video", "h264", "", "", false, false, false},
                         {"Subtitle", "hdmv_pgs_subtitle", "fre", "", true, false, false},
                         {"Subtitle", "hdmv_pgs_subtitle", "eng", "", false, true, false}}},
        DescriptionCase{"metadataIndents",
                        "Input #0, matroska, from 'x.mkv':\n"
                        "  Metadata:\n"
                        "    TITLE           : First\n"
                        "    title           :   Second  \n"
                        "     artist         : five blanks are not four\n"
                        "      title         : six blanks before any stream\n"
                        "  Stream #0:0(jpn): Video: hevc (Main 10), yuv420p10le\n"
                        "    Metadata:\n"
                        "    artist          : after a stream\n"
                        "      title         : Stream Title\n"
                        "        title       : eight blanks\n"
                        "  Stream #0:1: Audio: flac, 48000 Hz\n",
                        "Second",
                        "",
                        "",
                        0,
                        {{"Video", "hevc", "jpn", "Stream Title", false, false, false},
                         {"Audio", "flac", "", "", false, false, false}}},
        DescriptionCase{"chapterTitlesAreNotTheTitle",
                        "Input #0, mov, from 'x.m4b':\n"
                        "  Chapters:\n"
                        "    title           : not the book\n"
                        "    Chapter #0:0: start 0.000000, end 1.000000\n"
                        "      Metadata:\n"
                        "        title           : Chapter One\n"
                        "  Stream #0:0: Audio: aac (LC), 44100 Hz\n"
                        "    Metadata:\n"
                        "      title           : Narration\n",
                        "",
                        "",
                        "",
                        0,
                        {{"Audio", "aac", "", "Narration", false, false, false}}},
        DescriptionCase{"carriageReturns",
                        "Input #0, wav, from 'x.wav':\r\n"
                        "  Metadata:\r\n"
                        "    artist          : Someone\r\r\n"
                        "  Duration: 00:00:01.50, bitrate: 1411 kb/s\r\n"
                        "  Stream #0:0: Audio: pcm_s16le ([1][0][0][0] / 0x0001), 44100 Hz\r\n",
                        "",
                        "Someone",
                        "",
                        1.5,
                        {{"Audio", "pcm_s16le", "", "", false, false, false}}},
        DescriptionCase{"unusualStreamLines",
                        "Input #0, nut, from 'x':\n"
                        "  Stream #0:0[0x1]: Data: bin_data\n"
                        "  Stream #0:1(): Audio: mp2, 48000 Hz\n"
                        "  Stream #0:2[0x3: Video: broken bracket\n"
                        "  Stream #0:3: Video:\n"
                        "   Stream #0:4: Audio: three blanks\n",
                        "",
                        "",
                        "",
                        0,
                        {{"Data", "bin_data", "", "", false, false, false},
                         {"Audio", "mp2", "", "", false, false, false}}}),
    [](const auto& info) { return info.param.name; });

// Takes in a 4 MiB title, a 1 MiB language, a line of a million zero bytes and a twenty-digit hour
// count. The expected duration above 1e20 is past any 64-bit integer, so the hours have to be read
// without wrapping.
TEST(ParseInspectHostile, HugeAndBinaryOutputIsReadWithoutTrouble) {
  std::string huge = "Input #0, x, from 'y':\n  Metadata:\n    title           : ";
  huge += std::string(4 << 20, 'A');
  huge += "\n  Stream #0:0(" + std::string(1 << 20, 'x') + "): Audio: mp3\n";
  huge += std::string(1 << 20, '\0') + "\n  Duration: 99999999999999999999:00:00.5\n";
  Inspection got = parseInspect(huge);
  // The title is kept at its full length rather than cut.
  EXPECT_EQ(got.title.size(), size_t{4} << 20);
  ASSERT_EQ(got.streams.size(), 1u);
  EXPECT_EQ(got.streams[0].Lang.size(), size_t{1} << 20);
  EXPECT_GT(got.duration, 1e20);
}

}  // namespace
}  // namespace fz
