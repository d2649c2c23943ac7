/*
 * Checks how findTool searches PATH, how setToolPath puts the program's own tool folder in front,
 * and how ffmpegCmd builds a plain or boxed command. ToolPath saves PATH and restores it after
 * each test.
 */
#include "media/tools.h"
#include "site/box.h"
#include "site/sandbox.h"
#include "support/unboxed.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "temp_folder.h"

namespace fz {
namespace {

class ToolPath : public testing::Test {
 protected:
  // An unset PATH is saved as empty, so TearDown leaves it set but empty.
  void SetUp() override { saved_ = std::getenv("PATH") ? std::getenv("PATH") : ""; }
  void TearDown() override { ::setenv("PATH", saved_.c_str(), 1); }
  std::string saved_;
};

// Writes a shell script that exits with 0 and makes it executable.
std::string makeProgram(const test::TempFolder& folder, const std::string& name) {
  std::string path = folder.write(name, "#!/bin/sh\nexit 0\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST_F(ToolPath, FindsExecutablesOnAbsolutePathEntriesOnly) {
  test::TempFolder first, second;
  std::string inSecond = makeProgram(second, "fz-tool");
  first.write("fz-tool", "not executable");  // found first, but can't run
  std::filesystem::create_directory(first.file("fz-dir"));
  ::chmod(first.file("fz-dir").c_str(), 0755);

  ::setenv("PATH", (first.path() + "::relative/bin:" + second.path()).c_str(), 1);
  // The empty and relative entries are skipped, and the file in the first folder that can't run is
  // passed over.
  EXPECT_EQ(findTool("fz-tool"), inSecond);
  // A directory doesn't count as a program, even with execute bits set.
  EXPECT_EQ(findTool("fz-dir"), "");
  EXPECT_EQ(findTool("fz-missing"), "");
  EXPECT_EQ(findTool(""), "");
  EXPECT_EQ(findTool(inSecond), inSecond);  // a path is taken as it is

  ::setenv("PATH", "", 1);
  // An empty PATH brings no default search path, so even sh isn't found.
  EXPECT_EQ(findTool("sh"), "");
}

TEST_F(ToolPath, PutsTheOwnToolFolderFirstOnce) {
  // The test binary sits in the build tree, laid out like an installed tree.
  std::string own = toolFolder();
  ASSERT_FALSE(own.empty()) << "the build tree has lib/fizzmoot/bin beside tests/";
  EXPECT_TRUE(std::filesystem::is_directory(own));
  EXPECT_EQ(std::filesystem::path(own).filename(), "bin");

  ::setenv("PATH", "/usr/bin:/bin", 1);
  setToolPath();
  std::string once = std::getenv("PATH");
  // The own folder goes before the earlier value, joined to it by a colon.
  EXPECT_EQ(once.rfind(own + ":/usr/bin:/bin", 0), 0u) << once;
  setToolPath();
  // A second call finds the folder already in front and changes nothing.
  EXPECT_EQ(std::string(std::getenv("PATH")), once);

  ::setenv("PATH", "", 1);
  setToolPath();
  EXPECT_EQ(std::string(std::getenv("PATH")).rfind(own, 0), 0u);
}

TEST_F(ToolPath, FfmpegCommandUsesTheFoundProgram) {
  test::TempFolder folder;
  std::string fake = makeProgram(folder, "ffmpeg");
  ::setenv("PATH", folder.path().c_str(), 1);
  Command command;
  {
    test::Unboxed unboxed;
    command = ffmpegCmd(std::chrono::seconds(30), {"/tmp/a.txt"}, {"-i", "x"});
    // Inside the Unboxed scope, argv is just the found program followed by the arguments.
    EXPECT_EQ(command.argv, (std::vector<std::string>{fake, "-i", "x"}));
  }
  if (sandboxing()) {
    // Boxed: our own executable runs it, writing what it was given and reading its input.
    Command boxed = ffmpegCmd(std::nullopt, {"/tmp/a.txt"}, {"-i", "/in.mkv"}, {"/subs.srt"});
    ASSERT_GE(boxed.argv.size(), 7u);
    EXPECT_EQ(boxed.argv[1], kBoxArgument);
    EXPECT_NE(boxed.argv[2].find("\nwrite /tmp/a.txt"), std::string::npos) << boxed.argv[2];
    EXPECT_NE(boxed.argv[2].find("\nread /in.mkv"), std::string::npos) << boxed.argv[2];
    EXPECT_NE(boxed.argv[2].find("\nread /subs.srt"), std::string::npos) << boxed.argv[2];
    EXPECT_EQ(std::vector<std::string>(boxed.argv.end() - 4, boxed.argv.end()),
              (std::vector<std::string>{"--", fake, "-i", "/in.mkv"}));
  }
  EXPECT_EQ(command.timeLimit, std::chrono::milliseconds(30000));
  EXPECT_EQ(command.extraPaths, std::vector<std::string>{"/tmp/a.txt"});

  ::setenv("PATH", "/nonexistent", 1);
  command = ffmpegCmd(std::nullopt, {}, {"-version"});
  // When ffmpeg isn't found, the bare name is used, and no time limit is set when none is asked
  // for.
  EXPECT_EQ(command.argv, (std::vector<std::string>{"ffmpeg", "-version"}));
  EXPECT_FALSE(command.timeLimit.has_value());
}

}  // namespace
}  // namespace fz
