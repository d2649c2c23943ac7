// The clean-up script after an erase, run for real with a stand-in for our program.
#include "app/after_erase.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace fz::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Yields the whole file as one string, or an empty one when the file can't be opened, so a process
// with no /proc entry reads as not a zombie.
std::string read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits up to ten seconds for the condition.
template <class F>
bool waitFor(F condition) {
  // Polls every 10 ms on the steady clock; the last check after the deadline lets a condition that
  // came true during the final sleep still count.
  for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(10ms))
    if (condition()) return true;
  return condition();
}

// Looks for Z on the State line of /proc/<pid>/status, which marks a process that has ended but
// has not yet been reaped by its parent.
bool zombie(pid_t pid) {
  return read("/proc/" + std::to_string(pid) + "/status").find("State:\tZ") != std::string::npos;
}

TEST(AfterErase, WaitsForTheProcessToEndRemovesThePathsAndStartsTheProgram) {
  TempDir dir;
  // Blanks, a leading dash, both kinds of quote and a newline check that the script passes each
  // path as one argument and never as an option; the last path is never created, and the run must
  // still end with status 0.
  std::vector<std::string> paths = {dir / "data with blanks", dir / "-leading dash",
                                    dir / "quotes 'single' \"double\"", dir / "new\nline",
                                    dir / "never there"};
  for (size_t i = 0; i + 1 < paths.size(); ++i)
    dir.write(fs::path(paths[i]).filename().string() + "/inside/file", "kept");
  std::string outside = dir.write("outside/keep.txt", "mine");
  // A link inside a folder that gets removed, leading out of it: removal must take the link and
  // not the folder it leads to, which the check of the outside file's content proves.
  fs::create_directory_symlink(dir / "outside", paths[0] + "/inside/link");
  std::string marker = dir / "marker";
  std::string program = dir.write("stand-in.sh",
                                  "#!/bin/sh\n"
                                  "{ echo \"sid=$(cut -d' ' -f6 /proc/$$/stat) pid=$$\"\n"
                                  "  [ -e /proc/$$/fd/47 ] && echo leaked || echo clean\n"
                                  "} > '" +
                                      marker + "'\n");
  fs::permissions(program, fs::perms::owner_all);

  // The process the script outlives: it ends and stays a zombie, as our process does until
  // whoever started it reaps it.
  pid_t waited = ::fork();
  ASSERT_GE(waited, 0);
  if (waited == 0) {
    ::pause();
    ::_exit(0);
  }
  // A descriptor of ours without close-on-exec, which the script must not get.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::dup2(ends[0], 47), 47);

  CleanUp started = afterErase(waited, program, paths);
  ::close(47);
  ::close(ends[0]);
  ::close(ends[1]);
  ASSERT_EQ(started.error, "");
  ASSERT_GT(started.pid, 0);
  for (size_t i = 0; i + 1 < paths.size(); ++i)
    EXPECT_TRUE(fs::exists(paths[i])) << "nothing goes while the process runs";

  ::kill(waited, SIGKILL);
  // Waits until the child shows as a zombie, so the script really faces an ended but unreaped pid
  // before anything here reaps it.
  ASSERT_TRUE(waitFor([&] { return zombie(waited); }));
  int status = 0;
  ASSERT_TRUE(waitFor([&] { return ::waitpid(started.pid, &status, WNOHANG) == started.pid; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::waitpid(waited, nullptr, 0);

  for (const std::string& path : paths)
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
  EXPECT_EQ(read(outside), "mine");
  std::string pid = std::to_string(started.pid);
  // A session id equal to the pid means the program replaced the script's own process and that
  // process leads a session of its own.
  EXPECT_EQ(read(marker), "sid=" + pid + " pid=" + pid + "\nclean\n")
      << "the program replaced the script, in a session of its own, with none of our descriptors";
}

TEST(AfterErase, WithoutAProgramItOnlyRemoves) {
  TempDir dir;
  std::string path = dir.write("data/party.sqlite", "x");
  pid_t waited = ::fork();
  ASSERT_GE(waited, 0);
  // Reaped before the call, this pid has no /proc entry at all, the other way the waited process
  // can already be gone.
  if (waited == 0) ::_exit(0);
  ::waitpid(waited, nullptr, 0);  // gone altogether
  CleanUp started = afterErase(waited, "", {dir / "data"});
  ASSERT_EQ(started.error, "");
  int status = 0;
  ASSERT_TRUE(waitFor([&] { return ::waitpid(started.pid, &status, WNOHANG) == started.pid; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(fs::exists(dir / "data"));
}

}  // namespace
}  // namespace fz::test
