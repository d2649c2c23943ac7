/*
 * Checks the ffmpeg arguments of the filler cards: a countdown with the party icon, a document
 * card, and a card of literal lines under an icon. Titles go into temporary files that drawtext
 * reads, the command lists them in tempFiles so test::RemovesTempFiles can delete them, and each
 * expected list ends with the encoding tail that withTail adds.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "media/card_font.h"
#include "media/cards.h"
#include "stream_test_support.h"
#include "util/embedded.h"

namespace fz {
namespace {

using test::kEncoding;
using test::readFile;
using test::withTail;

// Rebuilds one drawtext filter the way the cards write it, centred horizontally in the card font,
// so whole graphs can be compared as strings.
std::string drawText(const std::string& text, const std::string& color, int size,
                     const std::string& y) {
  return "drawtext=fontfile=" + cardFont() + ":" + text + ":fontcolor=" + color +
         ":fontsize=" + std::to_string(size) + ":x=(w-tw)/2:y=" + y;
}

// Titles are read from a file with expansion off, so quotes, colons, percent signs and backslashes
// in them need no escaping inside the graph.
std::string fromFile(const std::string& path) {
  return "textfile='" + path + "':expansion=none";
}

TEST(CountdownCommand, ALongTitleIsCutAndSizedToFit) {
  std::string title;
  for (int i = 0; i < 15; ++i)
    title += "Ab\u00e7d";  // 60 code points
  StreamCommand command = countdownCommand(10, title, kEncoding);
  test::RemovesTempFiles cleanup(command);

  ASSERT_EQ(command.tempFiles.size(), 2u);
  const std::string& titleFile = command.tempFiles[0];
  const std::string& icon = command.tempFiles[1];
  // Sixty points are cut to 47 and an ellipsis; those 47 are eleven whole "Abçd" groups plus
  // "Abç".
  EXPECT_EQ(readFile(titleFile), title.substr(0, 47 + 12) + "\u2026");  // 47 points, 12 ç
  EXPECT_EQ(readFile(icon), std::string(*embeddedFile("host_web/icon.png")));

  // Input 0 is the timed black picture, 1 silent stereo sound and 2 the looped icon. The cut title
  // is set at size 40, and the countdown shows ceil(10-t) but never less than 1, with its commas
  // and colons escaped so they don't split the filter.
  std::vector<std::string> want = withTail(
      {"-re",
       "-f",
       "lavfi",
       "-i",
       "color=c=black:s=1280x720:r=30:d=10",
       "-re",
       "-f",
       "lavfi",
       "-i",
       "anullsrc=r=48000:cl=stereo",
       "-loop",
       "1",
       "-framerate",
       "30",
       "-i",
       icon,
       "-t",
       "10",
       "-filter_complex",
       "[2:v]scale=128:128[icon];[0:v][icon]overlay=(W-w)/2:24," +
           drawText("text='> up next'", "0x00ff00", 40, "h/2-190") + "," +
           drawText(fromFile(titleFile), "white", 40, "h/2-110") + "," +
           drawText("text='%{eif\\:max(1\\,ceil(10-t))\\:d}'", "0x00ff00", 200, "h/2+10") + "[v]",
       "-map",
       "[v]",
       "-map",
       "1:a"});
  EXPECT_EQ(command.args, want);
}

TEST(CountdownCommand, TitlesKeepEveryCharacterAndGetTheirSize) {
  struct Case {
    std::string title;
    int size;
  };
  const Case cases[] = {
      {"Up", 72},
      {"It's 100% \"good\": C:\\films\\{x}, [y]; z=1", 48},  // 40 points: 1152 ÷ 24
      {"", 72},
      {std::string(48, 'w'), 40},
  };
  for (const Case& c : cases) {
    StreamCommand command = countdownCommand(3, c.title, kEncoding);
    test::RemovesTempFiles cleanup(command);
    ASSERT_EQ(command.tempFiles.size(), 2u);
    EXPECT_EQ(readFile(command.tempFiles[0]), c.title);
    // Counting back from the 41 encoding arguments, the four map arguments come first and the
    // graph sits just before them.
    std::string graph = command.args[std::size(command.args) - 41 - 5];
    EXPECT_NE(graph.find(drawText(fromFile(command.tempFiles[0]), "white", c.size, "h/2-110")),
              std::string::npos)
        << c.title;
    EXPECT_NE(graph.find("ceil(3-t)"), std::string::npos);
    // The title may appear only in its file, never in the graph; an empty title would be found at
    // every position, so another string is searched for then.
    EXPECT_EQ(graph.find(c.title.empty() ? "\x01" : c.title), std::string::npos);
  }
}

TEST(DocumentCommand, SaysWhatGuestsDoTogether) {
  struct Case {
    std::string kind, lead, where;
  };
  const Case cases[] = {
      {"db", "> looking through the data together", "the tables are on the Fizzmoot page"},
      {"pdf", "> reading together", "the pages are on the Fizzmoot page"},
      {"text", "> reading together", "the pages are on the Fizzmoot page"},
  };
  for (const Case& c : cases) {
    StreamCommand command = documentCommand(c.kind, "Budget 2024.sqlite", kEncoding);
    test::RemovesTempFiles cleanup(command);
    ASSERT_EQ(command.tempFiles.size(), 1u);
    EXPECT_EQ(readFile(command.tempFiles[0]), "Budget 2024.sqlite");
    // No picture and no time limit: the card plays until it is stopped.
    std::vector<std::string> want =
        withTail({"-re", "-f", "lavfi", "-i", "color=c=black:s=1280x720:r=30", "-re", "-f", "lavfi",
                  "-i", "anullsrc=r=48000:cl=stereo", "-vf",
                  drawText("text='" + c.lead + "'", "0x00ff00", 40, "h/2-120") + "," +
                      drawText(fromFile(command.tempFiles[0]), "white", 64, "h/2-40") + "," +
                      drawText("text='" + c.where + "'", "0x8e8e93", 28, "h/2+80")});
    // Documents have no icon input and no length on the colour source, use a plain -vf chain, and
    // only the "db" kind changes the lead line.
    EXPECT_EQ(command.args, want) << c.kind;
  }
}

TEST(DocumentCommand, LongTitlesShrinkNoFurtherThan32) {
  StreamCommand command = documentCommand("pdf", std::string(100, 'p'), kEncoding);
  test::RemovesTempFiles cleanup(command);
  EXPECT_EQ(readFile(command.tempFiles[0]), std::string(47, 'p') + "\u2026");
  // args[11] is the -vf graph; the 100 characters are cut to 48 points and set at size 40.
  EXPECT_NE(command.args[11].find(":fontcolor=white:fontsize=40:"), std::string::npos);
}

TEST(IconCard, LiteralLinesNeedNoFileAndThePictureIsATemporaryFile) {
  std::vector<CardLine> lines = {{"hello", "white", 50, "h/2", true}};
  StreamCommand command = iconCard("/tmp/some-icon.png", lines, 0, kEncoding);
  // The icon passed in is listed among the temporary files, so cleaning up the command deletes it
  // too; a literal line becomes text='…' and needs no file.
  EXPECT_EQ(command.tempFiles, std::vector<std::string>{"/tmp/some-icon.png"});
  std::vector<std::string> want =
      withTail({"-re",
                "-f",
                "lavfi",
                "-i",
                "color=c=black:s=1280x720:r=30",
                "-re",
                "-f",
                "lavfi",
                "-i",
                "anullsrc=r=48000:cl=stereo",
                "-loop",
                "1",
                "-framerate",
                "30",
                "-i",
                "/tmp/some-icon.png",
                "-filter_complex",
                "[2:v]scale=128:128[icon];[0:v][icon]overlay=(W-w)/2:24," +
                    drawText("text='hello'", "white", 50, "h/2") + "[v]",
                "-map",
                "[v]",
                "-map",
                "1:a"});
  EXPECT_EQ(command.args, want);
}

TEST(IconFile, CopiesThePartyIcon) {
  std::string icon = iconFile();
  ASSERT_FALSE(icon.empty());
  std::string bytes = readFile(icon);
  // The copy is removed right after reading, before any assertion can stop the test.
  removeTempFiles({icon});
  EXPECT_EQ(std::filesystem::path(icon).extension(), ".png");
  ASSERT_GE(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // IHDR: 256 × 256, 8 bits, RGBA.
  EXPECT_EQ(bytes.substr(16, 10), std::string("\0\0\1\0\0\0\1\0\x08\x06", 10));
}

}  // namespace
}  // namespace fz
