/*
 * Tests the saved window frame. `writeWindowFrame` returns empty text on success and error text on
 * failure. `readWindowFrame` and `parseWindowFrame` give an optional frame. `frameReachable`
 * checks a frame against a list of screen areas. The tests require the writer to make a missing
 * parent folder and to leave no ".new" file behind, and they fix which JSON shapes, types and
 * ranges are rejected and which sizes are raised to the minimum.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/shell/gtk/window_frame.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

TEST(WindowFrame, WrittenFrameReadsBack) {
  test::TempDir dir;
  std::string path = dir / "Fizzmoot/window-frame.json";
  // The negative y must come back unchanged, because only parsing and reachability judge
  // positions.
  WindowFrame frame{120, -40, 640, 700, true};
  ASSERT_EQ(writeWindowFrame(path, frame), "");
  std::optional<WindowFrame> read = readWindowFrame(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->x, 120);
  EXPECT_EQ(read->y, -40);
  EXPECT_EQ(read->width, 640);
  EXPECT_EQ(read->height, 700);
  EXPECT_TRUE(read->maximized);
  // Once a write succeeds, no path + ".new" file may remain next to the target.
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  // A second write replaces the existing file instead of failing on it, and a false maximized
  // reads back as false.
  ASSERT_EQ(writeWindowFrame(path, WindowFrame{1, 2, 500, 450, false}), "");
  read = readWindowFrame(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 500);
  EXPECT_FALSE(read->maximized);
}

TEST(WindowFrame, DamagedContentGivesNoFrame) {
  // Each of these texts must give no frame: broken JSON, a non-object, a missing height, a string
  // or fractional number, a width that is zero, negative or far too large, a non-boolean
  // maximized, and bytes that are not JSON at all.
  const char* damaged[] = {
      "",
      "{",
      "[1, 2, 3, 4]",
      "\"frame\"",
      R"({"x": 1, "y": 2, "width": 600})",
      R"({"x": 1, "y": 2, "width": "600", "height": 700})",
      R"({"x": 1.5, "y": 2, "width": 600, "height": 700})",
      R"({"x": 1, "y": 2, "width": 0, "height": 700})",
      R"({"x": 1, "y": 2, "width": -600, "height": 700})",
      R"({"x": 1, "y": 2, "width": 99999999, "height": 700})",
      R"({"x": 1, "y": 2, "width": 600, "height": 700, "maximized": "yes"})",
      "\x89PNG\r\n",
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parseWindowFrame(text));
  }
}

// Sizes that are merely too small are raised to `kMinWidth` and `kMinHeight`, unlike zero or
// negative ones, and an absent maximized reads as false.
TEST(WindowFrame, SizesBelowTheMinimumAreRaised) {
  std::optional<WindowFrame> frame =
      parseWindowFrame(R"({"x": 0, "y": 0, "width": 100, "height": 50})");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, kMinWidth);
  EXPECT_EQ(frame->height, kMinHeight);
  EXPECT_FALSE(frame->maximized);
}

TEST(WindowFrame, APlaceOffEveryScreenIsNotReachable) {
  // The second screen starts at x 1920 and is shorter, so a frame at x 2000 counts as on it.
  const std::vector<ScreenArea> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    WindowFrame frame;
    bool reachable;
  };
  const Case cases[] = {
      {{100, 100, 520, 620}, true},    {{2000, 50, 520, 620}, true},  // on the second monitor
      {{3300, 50, 520, 620}, false},                                  // right of both
      {{-600, 100, 520, 620}, false},                                 // left of the first
      {{-450, 100, 520, 620}, false},   // 70 pixels show; 100 are needed
      {{-400, 100, 520, 620}, true},    // 120 show
      {{100, 1070, 520, 620}, false},   // title bar below the bottom edge
      {{100, -20, 520, 620}, false},    // title bar above the top edge
      {{1850, 1060, 520, 620}, false},  // a corner only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame.x << "," << c.frame.y);
    EXPECT_EQ(frameReachable(c.frame, two), c.reachable);
  }
  // With no screen areas, no frame is reachable, even one at the origin.
  EXPECT_FALSE(frameReachable(WindowFrame{0, 0, 520, 620}, {}));
}

TEST(WindowFrame, MissingOrDamagedFileGivesNoFrame) {
  test::TempDir dir;
  // A missing file and a truncated one both give no frame, not an error.
  EXPECT_FALSE(readWindowFrame(dir / "none.json"));
  std::string path = dir.write("window-frame.json", R"({"x": 10, "y": 20, "wid)");
  EXPECT_FALSE(readWindowFrame(path));
}

TEST(WindowFrame, WritingWhereNoFolderCanBeMadeFails) {
  test::TempDir dir;
  // A regular file sits where the parent folder must go, so folder creation fails and the write
  // must return non-empty error text; an empty path fails the same way.
  std::string blocker = dir.write("Fizzmoot", "a file where the folder should be");
  EXPECT_NE(writeWindowFrame(blocker + "/window-frame.json", WindowFrame{0, 0, 520, 620}), "");
  EXPECT_NE(writeWindowFrame("", WindowFrame{0, 0, 520, 620}), "");
}

}  // namespace
}  // namespace fz
