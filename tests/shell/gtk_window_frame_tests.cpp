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
  WindowFrame frame{120, -40, 640, 700, true};
  ASSERT_EQ(writeWindowFrame(path, frame), "");
  std::optional<WindowFrame> read = readWindowFrame(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->x, 120);
  EXPECT_EQ(read->y, -40);
  EXPECT_EQ(read->width, 640);
  EXPECT_EQ(read->height, 700);
  EXPECT_TRUE(read->maximized);
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  ASSERT_EQ(writeWindowFrame(path, WindowFrame{1, 2, 500, 450, false}), "");
  read = readWindowFrame(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->width, 500);
  EXPECT_FALSE(read->maximized);
}

TEST(WindowFrame, DamagedContentGivesNoFrame) {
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

TEST(WindowFrame, SizesBelowTheMinimumAreRaised) {
  std::optional<WindowFrame> frame =
      parseWindowFrame(R"({"x": 0, "y": 0, "width": 100, "height": 50})");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, kMinWidth);
  EXPECT_EQ(frame->height, kMinHeight);
  EXPECT_FALSE(frame->maximized);
}

TEST(WindowFrame, MissingOrDamagedFileGivesNoFrame) {
  test::TempDir dir;
  EXPECT_FALSE(readWindowFrame(dir / "none.json"));
  std::string path = dir.write("window-frame.json", R"({"x": 10, "y": 20, "wid)");
  EXPECT_FALSE(readWindowFrame(path));
}

TEST(WindowFrame, WritingWhereNoFolderCanBeMadeFails) {
  test::TempDir dir;
  std::string blocker = dir.write("Fizzmoot", "a file where the folder should be");
  EXPECT_NE(writeWindowFrame(blocker + "/window-frame.json", WindowFrame{0, 0, 520, 620}), "");
  EXPECT_NE(writeWindowFrame("", WindowFrame{0, 0, 520, 620}), "");
}

}  // namespace
}  // namespace fz
