/*
 * Checks where the temp-file helpers put their files and how they name them. TMPDIR points at a
 * test folder during each test and is restored afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "media/temp_file.h"
#include "stream_test_support.h"
#include "temp_folder.h"

namespace fz {
namespace {

// Points TMPDIR at a folder of the test's while it lives.
class OwnTempFolder : public testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("TMPDIR");
    // Kept apart from saved_ so that an unset TMPDIR is unset again rather than set to an empty
    // string.
    hadSaved_ = saved != nullptr;
    if (saved) saved_ = saved;
    ::setenv("TMPDIR", folder_.path().c_str(), 1);
  }
  void TearDown() override {
    if (hadSaved_) {
      ::setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  test::TempFolder folder_;
  std::string saved_;
  bool hadSaved_ = false;
};

TEST_F(OwnTempFolder, FilesAreNamedAndPlacedForTheEncoder) {
  std::string text = textFile("Caf\u00e9 \"50%\": a\\b");
  // The explicit length keeps the NUL byte, so the test shows that binary content is written
  // whole.
  std::string picture = writeTempFile(".png", std::string("\x89PNG\0x", 6));
  std::string bare = makeTempFile("");
  const std::regex name(R"(fizzmoot-[A-Za-z0-9]{6}(\.txt|\.png)?)");
  for (const std::string& path : {text, picture, bare}) {
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), folder_.path());
    EXPECT_TRUE(std::regex_match(std::filesystem::path(path).filename().string(), name)) << path;
  }
  EXPECT_EQ(test::readFile(text), "Caf\u00e9 \"50%\": a\\b");
  EXPECT_EQ(test::readFile(picture), std::string("\x89PNG\0x", 6));
  // Equal text still gives two distinct files.
  EXPECT_NE(textFile("same"), textFile("same"));

  // A path that was never made and an empty string in the list must both be ignored.
  removeTempFiles({text, picture, bare, folder_.file("never-made.txt"), ""});
  EXPECT_FALSE(std::filesystem::exists(text));
  EXPECT_FALSE(std::filesystem::exists(picture));
  EXPECT_FALSE(std::filesystem::exists(bare));
}

TEST_F(OwnTempFolder, AMissingTemporaryFolderFallsBackToTmp) {
  ::setenv("TMPDIR", folder_.file("missing").c_str(), 1);
  // When TMPDIR names a folder that doesn't exist, both tempFolder and textFile use /tmp.
  EXPECT_EQ(tempFolder(), "/tmp");
  std::string text = textFile("x");
  EXPECT_EQ(std::filesystem::path(text).parent_path().string(), "/tmp");
  removeTempFiles({text});
}

}  // namespace
}  // namespace fz
