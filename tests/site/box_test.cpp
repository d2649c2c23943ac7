/*
 * Checks how Box gathers its rules and builds command lines. Paths are stored resolved: symbolic
 * links are followed as far as the path exists, a missing last part stays under its resolved
 * parent, deeper misses are only made absolute, and empty paths are dropped. A script's "#!"
 * interpreter joins the allowed programs. boxedArgv puts the runner, "--box", the encoded rules
 * and "--" before the resolved program and its arguments, and argv gives either that or the plain
 * command.
 */
#include "site/box.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "site/sandbox.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

namespace fs = std::filesystem;

class BoxTest : public ::testing::Test {
 protected:
  // The temporary folder itself may sit behind a symbolic link.
  std::string real(const std::string& name) { return (fs::canonical(dir_.path()) / name).string(); }

  // Returns the path as written under the temporary folder; Box stores it resolved, so
  // expectations use real().
  std::string executable(const std::string& name, const std::string& content) {
    std::string path = dir_.write(name, content);
    ::chmod(path.c_str(), 0755);
    return path;
  }

  test::TempDir dir_;
};

TEST_F(BoxTest, RealPathResolvesWhatItCan) {
  dir_.write("folder/file.txt", "x");
  fs::create_directory_symlink(dir_ / "folder", dir_ / "link");
  fs::create_symlink(dir_ / "folder/file.txt", dir_ / "filelink");
  struct Case {
    std::string path;
    std::string expected;
  };
  // With two levels missing nothing is resolved, so the last expected value keeps the temporary
  // folder as written, not real().
  const Case cases[] = {
      {dir_ / "folder/file.txt", real("folder/file.txt")},
      {dir_ / "link/file.txt", real("folder/file.txt")},
      {dir_ / "filelink", real("folder/file.txt")},
      {dir_ / "link", real("folder")},
      {dir_ / "link/new.png", real("folder/new.png")},  // not there yet: parent resolved
      {dir_ / "link/./../folder/", real("folder")},     // dots and a trailing slash
      {dir_ / "missing/deeper/new.png", dir_ / "missing/deeper/new.png"},  // only made absolute
  };
  for (const Case& c : cases)
    EXPECT_EQ(realPath(c.path), c.expected) << c.path;
}

TEST_F(BoxTest, RealPathMakesRelativePathsAbsolute) {
  std::string here = fs::current_path().string();
  // When only the file is missing, the canonical working directory is used; with no/such missing
  // too, the working directory is joined as given.
  EXPECT_EQ(realPath("no-such-file.mp4"), fs::canonical(here).string() + "/no-such-file.mp4");
  EXPECT_EQ(realPath("no/such/file.mp4"), here + "/no/such/file.mp4");
}

TEST_F(BoxTest, CollectsResolvedPathsInOrderAndSkipsEmptyOnes) {
  std::string program = executable("bin/tool",
                                   "\x7f"
                                   "ELF");
  dir_.write("data/a.txt", "a");
  dir_.write("data/b/c.txt", "c");
  fs::create_directory_symlink(dir_ / "data", dir_ / "alias");
  Box box = newBox(program);
  // read and write return the box, so calls chain; a second read call appends after the first, and
  // the missing x is still granted.
  box.read({dir_ / "alias/a.txt", "", dir_ / "data/b"})
      .write({dir_ / "out", ""})
      .read({dir_ / "x"});
  box.connect(8554).bind(8765);
  EXPECT_EQ(box.bin(), real("bin/tool"));
  EXPECT_EQ(box.rules().programs, std::vector<std::string>{real("bin/tool")});
  EXPECT_EQ(box.rules().readable,
            (std::vector<std::string>{real("data/a.txt"), real("data/b"), real("x")}));
  EXPECT_EQ(box.rules().writable, std::vector<std::string>{real("out")});
  EXPECT_EQ(box.rules().connectPorts, std::vector<int>{8554});
  EXPECT_EQ(box.rules().bindPorts, std::vector<int>{8765});
  EXPECT_FALSE(box.rules().bindAnyPort);
  EXPECT_TRUE(box.rules().udp);
}

TEST_F(BoxTest, AScriptMayRunItsInterpreter) {
  std::string sh = realPath("/bin/sh");
  struct Case {
    std::string firstLine;
    std::vector<std::string> programs;
  };
  // The interpreter after "#!" is added after the script, whether or not a space follows "#!" and
  // without its arguments; a bare "#!" or no "#!" adds nothing.
  const Case cases[] = {
      {"#!/bin/sh", {real("script"), sh}},
      {"#! /bin/sh -e", {real("script"), sh}},
      {"#!", {real("script")}},
      {"echo no interpreter", {real("script")}},
  };
  for (const Case& c : cases) {
    std::string script = executable("script", c.firstLine + "\necho hi\n");
    EXPECT_EQ(newBox(script).rules().programs, c.programs) << c.firstLine;
  }
}

TEST_F(BoxTest, BoxedArgvRunsTheProgramThroughTheRunner) {
  std::string program = executable("tool", "");
  Box box = newBox(program);
  box.read({dir_ / "in.mp4"}).startThrough("/opt/fizzmoot/bin/fizzmoot");
  std::vector<std::string> argv = box.boxedArgv({"-i", "in.mp4", ""});
  // Runner, "--box", rules, "--", program and three arguments make 8; the empty last argument is
  // kept.
  ASSERT_EQ(argv.size(), 8u);
  EXPECT_EQ(argv[0], "/opt/fizzmoot/bin/fizzmoot");
  EXPECT_EQ(argv[1], "--box");
  ParsedRules parsed = parseRules(argv[2]);
  ASSERT_TRUE(parsed.rules) << parsed.error;
  EXPECT_EQ(*parsed.rules, box.rules());
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 3, argv.end()),
            (std::vector<std::string>{"--", real("tool"), "-i", "in.mp4", ""}));
}

TEST_F(BoxTest, RunsThroughOurOwnExecutableByDefault) {
  Box box = newBox(executable("tool", ""));
  // By default the runner is the running test binary, read from /proc/self/exe; startThrough
  // returns the box, so calls chain.
  EXPECT_EQ(box.runner(), fs::canonical("/proc/self/exe").string());
  EXPECT_EQ(box.startThrough("/opt/runner").runner(), "/opt/runner");
}

TEST_F(BoxTest, ArgvIsPlainWithTheSwitchOn) {
  Box box = newBox(executable("tool", ""));
  setNoSandbox(true);
  std::vector<std::string> argv = box.argv({"-version", "a b"});
  // The switch is turned back off before checking, so later tests build boxed command lines again.
  setNoSandbox(false);
  EXPECT_EQ(argv, (std::vector<std::string>{real("tool"), "-version", "a b"}));
}

TEST_F(BoxTest, ArgvIsBoxedWhenTheKernelAllows) {
  if (!sandboxing()) GTEST_SKIP() << "the kernel offers Landlock ABI " << landlockAbi();
  Box box = newBox(executable("tool", ""));
  EXPECT_EQ(box.argv({"-version"}), box.boxedArgv({"-version"}));
}

}  // namespace
}  // namespace fz
