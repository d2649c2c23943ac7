/*
 * Tests WasmTool by giving it small shell scripts as its program and checking what each run
 * reports: an empty string on success, or one exact sentence for an exit status, a time limit, a
 * written file over the limit or a stop. Most tests hold an Unboxed so the scripts can start
 * system programs. The last test runs boxed where the kernel offers the sandbox, and checks that
 * writes and reads stay within the work folder. Other tests cover the working folder, killing a
 * whole process group, probing the program once per session across two threads, and close ending
 * runs under way.
 */
#include "tools/wasm.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "site/sandbox.h"
#include "support/temp_dir.h"
#include "support/unboxed.h"

namespace fz {
namespace {

using namespace std::chrono_literals;

// Writes an executable /bin/sh script with the body under the folder and returns its path.
std::string script(const test::TempDir& dir, const std::string& name, const std::string& body) {
  std::string path = dir.write(name, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// The whole file as text, or an empty string when it cannot be opened.
std::string slurp(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Signal 0 is never delivered; kill only reports whether the process still exists.
bool alive(pid_t pid) {
  return ::kill(pid, 0) == 0;
}

// An empty program path makes ok() false, and run, facts and close all behave the same way without
// a program.
TEST(WasmTool, WithoutAProgramSaysItIsNotInThisBuild) {
  WasmTool tool(ToolSetup{"pandoc", "", "", {}, {{"--version"}}, {}, ""});
  EXPECT_FALSE(tool.ok());
  std::string output;
  EXPECT_EQ(tool.run(1s, "/tmp", &output, nullptr, {"--version"}), "pandoc isn't in this build");
  EXPECT_EQ(tool.facts().error, "pandoc isn't in this build");
  tool.close();  // safe without a program
}

struct LimitCase {
  std::string name;
  std::string body;  // the stand-in program's script
  std::chrono::milliseconds limit;
  // The file cases show the second field as the cap on a written file: 2097152 bytes (2 MiB) goes
  // over a 1 MiB cap, and 1000 bytes stays under it.
  ToolLimits limits;
  std::string error;   // what the run answers
  std::string output;  // what it printed, when it matters
};

void PrintTo(const LimitCase& c, std::ostream* out) {
  *out << c.name;
}

class ToolLimitsTest : public testing::TestWithParam<LimitCase> {};

TEST_P(ToolLimitsTest, EndsTheRunAsTheLimitsSay) {
  const LimitCase& c = GetParam();
  ::setenv("FZ_TOOL_SECRET", "leaked", 1);  // ours, never the tool's
  test::Unboxed unboxed;                    // the stand-ins run programs a box would refuse them
  test::TempDir dir;
  WasmTool tool(ToolSetup{"stand-in", script(dir, "tool", c.body), "", {}, {}, c.limits, ""});
  std::filesystem::create_directory(dir / "work");
  std::string output;
  std::string errors;
  // The script always gets the arguments one and two; anything it wrote to stderr is shown when
  // the check fails.
  EXPECT_EQ(tool.run(c.limit, dir / "work", &output, &errors, {"one", "two"}), c.error) << errors;
  if (!c.output.empty()) {
    EXPECT_EQ(output, c.output);
  }
}

constexpr uint64_t kMiB = 1 << 20;

// time_limit shows 300 ms written as 0.3 s. In three_gibibytes_refused, under the default limits
// python's 3 << 30 byte allocation must fail and exit with status 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToolLimitsTest,
    testing::Values(
        LimitCase{"success_with_output", "echo \"$@\"", 5s, {}, "", "one two\n"},
        LimitCase{"exit_code", "echo no >&2; exit 3", 5s, {}, "exit status 3", ""},
        LimitCase{"time_limit", "sleep 30", 300ms, {}, "it took longer than 0.3 s", ""},
        LimitCase{
            "empty_environment", "echo \"[$HOME$USER$LANG$FZ_TOOL_SECRET]\"", 5s, {}, "", "[]\n"},
        LimitCase{"three_gibibytes_refused",
                  "exec /usr/bin/python3 -c 'bytearray(3 << 30)' 2>/dev/null",
                  30s,
                  {},
                  "exit status 1",
                  ""},
        LimitCase{"written_file_past_the_limit",
                  "exec head -c 2097152 /dev/zero > big",
                  10s,
                  {64 * kMiB, 1 * kMiB},
                  "it wrote a file over the limit",
                  ""},
        LimitCase{"file_under_the_limit",
                  "head -c 1000 /dev/zero > small && echo ok",
                  10s,
                  {64 * kMiB, 1 * kMiB},
                  "",
                  "ok\n"}),
    [](const testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

TEST(WasmTool, RunsInItsWorkingFolder) {
  test::Unboxed unboxed;
  test::TempDir dir;
  std::filesystem::create_directory(dir / "work");
  WasmTool tool(ToolSetup{"stand-in", script(dir, "tool", "pwd"), "", {}, {}, {}, ""});
  std::string output;
  ASSERT_EQ(tool.run(5s, dir / "work", &output, nullptr, {}), "");
  // pwd ends with a newline, which is cut off before the last part of the path is compared.
  EXPECT_EQ(std::filesystem::path(output.substr(0, output.size() - 1)).filename(), "work");
}

// The script starts a background sleep, writes its pid and then sleeps itself. Once the 500 ms
// limit ends the run, that grandchild must die too, which happens only if the whole group is
// killed. It is polled up to 100 times at 20 ms each, so for 2 s.
TEST(WasmTool, TheTimeLimitKillsTheWholeGroup) {
  test::Unboxed unboxed;
  test::TempDir dir;
  std::string pids = dir / "pids";
  WasmTool tool(ToolSetup{"stand-in",
                          script(dir, "tool", "sleep 60 & echo $! > " + pids + "\nsleep 60"),
                          "",
                          {},
                          {},
                          {},
                          ""});
  EXPECT_EQ(tool.run(500ms, dir.path().string(), nullptr, nullptr, {}),
            "it took longer than 0.5 s");
  pid_t grandchild = std::stoi(slurp(pids));
  for (int i = 0; i < 100 && alive(grandchild); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(alive(grandchild));
}

TEST(WasmTool, FindsItsProgramOncePerSessionForTwoRuns) {
  test::Unboxed unboxed;
  test::TempDir dir;
  std::string count = dir / "count";
  // Only the --version probe appends to count. Each normal run sleeps 0.2 s, so the two concurrent
  // runs overlap, and the probe must still run once for both.
  std::string body = "if [ \"$1\" = --version ]; then echo probed >> " + count +
                     "; echo 'stand-in 1.0'; exit 0; fi\nsleep 0.2";
  ToolSetup setup{"stand-in", script(dir, "tool", body), "", {}, {{"--version"}}, {}, ""};
  WasmTool tool(setup);
  std::thread other(
      [&] { EXPECT_EQ(tool.run(5s, dir.path().string(), nullptr, nullptr, {}), ""); });
  EXPECT_EQ(tool.run(5s, dir.path().string(), nullptr, nullptr, {}), "");
  other.join();
  EXPECT_EQ(slurp(count), "probed\n");
  EXPECT_EQ(tool.facts().answers, std::vector<std::string>{"stand-in 1.0\n"});
  // close ends the session, so the run after it probes again and count gains a second line.
  tool.close();  // a new session finds it again
  EXPECT_EQ(tool.run(5s, dir.path().string(), nullptr, nullptr, {}), "");
  EXPECT_EQ(slurp(count), "probed\nprobed\n");
}

TEST(WasmTool, CloseKillsTheRunsUnderWay) {
  test::Unboxed unboxed;
  test::TempDir dir;
  std::string started = dir / "started";
  WasmTool tool(ToolSetup{
      "stand-in", script(dir, "tool", "echo > " + started + "\nsleep 60"), "", {}, {}, {}, ""});
  std::string error = "not yet";
  std::thread run([&] { error = tool.run(60s, dir.path().string(), nullptr, nullptr, {}); });
  // Waits up to 5 s (500 × 10 ms) for the script to create started, so close meets a run already
  // under way.
  for (int i = 0; i < 500 && !std::filesystem::exists(started); ++i)
    std::this_thread::sleep_for(10ms);
  auto before = std::chrono::steady_clock::now();
  tool.close();
  run.join();
  // The run's own limit is 60 s, so an end within 10 s with "it was stopped" shows that close
  // ended it.
  EXPECT_EQ(error, "it was stopped");
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
}

// Boxed (where the kernel offers the sandbox), a run writes its working folder and nothing else,
// and reads what it was given and nothing else.
TEST(WasmTool, BoxedItWritesOnlyItsFolder) {
  if (!sandboxing()) GTEST_SKIP() << "no sandbox on this kernel";
  test::TempDir dir;
  std::filesystem::create_directory(dir / "work");
  std::string secret = dir.write("secret", "canary");
  // Only built-in commands of the shell: a box lets its program run nothing else.
  std::string body =
      "echo in > here && echo wrote-inside\n"
      "(echo out > ../outside) 2>/dev/null && echo wrote-outside\n"
      "(read line < " +
      secret +
      ") 2>/dev/null && echo read-secret\n"
      "exit 0";
  WasmTool tool(ToolSetup{"stand-in", script(dir, "tool", body), "", {}, {}, {}, ""});
  std::string output;
  ASSERT_EQ(tool.run(10s, dir / "work", &output, nullptr, {}), "");
  // Only wrote-inside is printed: the write to ../outside and the read of secret both failed
  // inside the box.
  EXPECT_EQ(output, "wrote-inside\n");
  EXPECT_TRUE(std::filesystem::exists(dir / "work/here"));
  EXPECT_FALSE(std::filesystem::exists(dir / "outside"));
}

}  // namespace
}  // namespace fz
