/*
 * Tests two APIs for running child processes. runCollected runs a program to the end and returns
 * its merged standard output and error along with an exit status and an error string.
 * Process::start returns a Started that holds either a Process or an error. The Process can then
 * take input, give output by line or in full per pipe, be signalled and be waited on, with or
 * without a time limit. Many tests end with noChildren, so normal exit, timeout and destruction
 * must each reap every child they start.
 */
#include "util/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace fz {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> sh(const std::string& script) {
  return {"/bin/sh", "-c", script};
}

// Both calls list the same extra entries ("." and "..", plus the descriptor opendir itself uses),
// so two snapshots can be compared directly.
std::set<std::string> openDescriptors() {
  std::set<std::string> names;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* entry = ::readdir(dir))
    names.insert(entry->d_name);
  ::closedir(dir);
  return names;
}

// True when the process has no child left, running or unreaped.
bool noChildren() {
  // With WNOHANG, waitpid returns 0 while a child still runs and reaps and returns the pid of an
  // unreaped one; only -1 with ECHILD means none exist.
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST(RunCollected, CollectsBothStreamsAndTheExitStatus) {
  struct Case {
    std::string script;
    std::string output;
    int code;
    int signal;
  };
  // The first case shows both streams merged in write order; the third shows a shell that kills
  // itself reporting code -1 with the signal set.
  for (const Case& c : std::vector<Case>{
           {"echo out; echo err >&2; echo more", "out\nerr\nmore\n", 0, 0},
           {"printf 'no line feed'; exit 3", "no line feed", 3, 0},
           {"kill -TERM $$", "", -1, SIGTERM},
           {"cat", "", 0, 0},  // standard input is empty, not the test's own
       }) {
    Collected got = runCollected(sh(c.script), 10s);
    EXPECT_EQ(got.error, "") << c.script;
    EXPECT_EQ(got.output, c.output) << c.script;
    EXPECT_EQ(got.status.code, c.code) << c.script;
    EXPECT_EQ(got.status.signal, c.signal) << c.script;
    EXPECT_FALSE(got.status.timedOut) << c.script;
  }
  EXPECT_TRUE(noChildren());
}

TEST(RunCollected, ReportsProgramsThatCannotStart) {
  // The error message names the last path component for a path ("program") and the bare name for a
  // lookup through PATH.
  Collected missing = runCollected({"/nonexistent/program", "x"}, 1s);
  EXPECT_EQ(missing.error, "can't start program: No such file or directory");
  Collected notFound = runCollected({"fz-no-such-program"}, 1s);
  EXPECT_EQ(notFound.error, "can't start fz-no-such-program: No such file or directory");
  EXPECT_EQ(runCollected({}, 1s).error, "no program given");
}

TEST(RunCollected, TimeLimitKillsTheWholeGroupAndKeepsWhatWasPrinted) {
  auto started = std::chrono::steady_clock::now();
  // The grandchild holds the output pipe open too; only killing the group ends it.
  Collected got = runCollected(sh("echo before; sleep 30 & sleep 30; echo never"), 300ms);
  // The 10 s bound shows the run ended by the 300 ms kill and not by the 30 s sleeps; "echo never"
  // is never reached.
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(got.output, "before\n");
  EXPECT_TRUE(got.status.timedOut);
  EXPECT_EQ(got.status.signal, SIGKILL);
  EXPECT_LT(took, 10s);
  EXPECT_TRUE(noChildren());
}

TEST(RunCollected, OutputPastTheLimitIsDropped) {
  // head exits successfully after writing all 100000 bytes, so the runner keeps reading past the
  // 1000-byte limit and discards the rest rather than closing the pipe early.
  Collected got = runCollected(sh("head -c 100000 /dev/zero"), 10s, 1000);
  EXPECT_EQ(got.output.size(), 1000u);
  EXPECT_TRUE(got.status.success());
}

TEST(RunCollected, InheritsTheEnvironment) {
  ::setenv("FZ_PROCESS_TEST", "inherited value", 1);
  // printf %s writes no trailing newline, so the output must equal the value exactly.
  EXPECT_EQ(runCollected(sh("printf %s \"$FZ_PROCESS_TEST\""), 10s).output, "inherited value");
  ::unsetenv("FZ_PROCESS_TEST");
}

TEST(Process, ChildGetsOnlyItsStandardStreamsAndNothingLeaks) {
  // A descriptor some library opened without close-on-exec stays out of the child too.
  int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  // The snapshot is taken after leaky is opened, so equality afterwards shows the run left no
  // descriptor of its own behind.
  std::set<std::string> before = openDescriptors();
  // ls lists the shell's descriptors (listing its own would show the folder it reads).
  Collected got = runCollected(sh("ls /proc/$$/fd"), 10s);
  // Only 0, 1 and 2 are listed, so leaky's number, which lacks close-on-exec, did not reach the
  // child.
  EXPECT_EQ(got.output, "0\n1\n2\n");
  EXPECT_EQ(openDescriptors(), before);
  ::close(leaky);
}

TEST(Process, PassedDescriptorsArriveInOrderAndExtraEnvironmentReplaces) {
  // Two pipes passed in the reverse order of their numbers: the child writes to 3 and 4.
  int first[2], second[2];
  ASSERT_EQ(::pipe2(first, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(second, O_CLOEXEC), 0);
  ::setenv("FZ_PROCESS_TEST", "inherited", 1);
  ProcessOptions options;
  // The child's fd 3 becomes second[1] and fd 4 becomes first[1]. Both pipes are close-on-exec, so
  // only passFds can carry them into the child.
  options.passFds = {second[1], first[1]};
  // These entries override the inherited FZ_PROCESS_TEST and add FZ_PROCESS_EXTRA on top of the
  // rest of the environment.
  options.environment = {"FZ_PROCESS_TEST=replaced", "FZ_PROCESS_EXTRA=added"};
  Started started = Process::start(
      sh("echo to3 >&3; echo to4 >&4; echo \"$FZ_PROCESS_TEST $FZ_PROCESS_EXTRA\"; ls /proc/$$/fd"),
      options);
  ::unsetenv("FZ_PROCESS_TEST");
  ASSERT_TRUE(started.process) << started.error;
  ::close(first[1]);
  ::close(second[1]);
  // readAll returns at end of file on the output pipe, so by then the shell has finished its
  // echoes to 3 and 4 and the pipes can be read.
  std::string output = started.process->readAll(Pipe::output);
  EXPECT_TRUE(started.process->wait().success());
  EXPECT_EQ(output, "replaced added\n0\n1\n2\n3\n4\n");
  char text[16] = {};
  // "to3\n" went to fd 3, which is second's write end, so 4 bytes wait on second[0].
  EXPECT_EQ(::read(second[0], text, sizeof text), 4);
  EXPECT_STREQ(text, "to3\n");
  std::fill(std::begin(text), std::end(text), 0);
  EXPECT_EQ(::read(first[0], text, sizeof text), 4);
  EXPECT_STREQ(text, "to4\n");
  ::close(first[0]);
  ::close(second[0]);
}

TEST(Process, ReadsLinesFromSeparatePipes) {
  ProcessOptions options;
  options.input = Redirect::pipe;
  Started started = Process::start(
      sh("while read line; do echo \"out $line\"; echo \"err $line\" >&2; done; printf tail"),
      options);
  ASSERT_TRUE(started.process) << started.error;
  Process& child = *started.process;
  // The "\r\n" after "one" comes back as "out one" and "err one", so readLine drops a carriage
  // return before the line feed.
  EXPECT_TRUE(child.writeInput("one\r\ntwo\n"));
  // Closing input gives the shell's read loop end of file, so it prints "tail" and exits.
  child.closeInput();

  std::string errors;
  // Standard error is read on its own thread while standard output is read here, so a full error
  // pipe cannot stall the child.
  std::thread errorReader([&] {
    std::string line;
    while (child.readLine(Pipe::errors, line))
      errors += "[" + line + "]";
  });
  std::vector<std::string> lines;
  std::string line;
  while (child.readLine(Pipe::output, line))
    lines.push_back(line);
  errorReader.join();
  EXPECT_EQ(lines, (std::vector<std::string>{"out one", "out two", "tail"}));
  EXPECT_EQ(errors, "[err one][err two]");
  EXPECT_TRUE(child.wait().success());
}

TEST(Process, LongLinesComeInPieces) {
  // The line is 25 x's plus a newline; with a limit of 10 it comes back as 10, 10 and 5
  // characters, and "short" follows whole.
  Started started = Process::start(sh("head -c 25 /dev/zero | tr '\\0' x; echo; echo short"));
  ASSERT_TRUE(started.process);
  std::vector<std::string> lines;
  std::string line;
  while (started.process->readLine(Pipe::output, line, 10))
    lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"xxxxxxxxxx", "xxxxxxxxxx", "xxxxx", "short"}));
}

TEST(Process, WritingToAChildThatStoppedReadingFailsQuietly) {
  ProcessOptions options;
  options.input = Redirect::pipe;
  Started started = Process::start({"/bin/true"}, options);
  ASSERT_TRUE(started.process);
  started.process->wait();
  std::string big(1 << 20, 'x');
  EXPECT_FALSE(started.process->writeInput(big));  // EPIPE, and no SIGPIPE ends the test
  // sigpending reports only signals that are blocked and pending, so this catches a SIGPIPE left
  // queued while the write had it blocked.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(Process, SignalReachesTheGroupAndWaitReportsIt) {
  ProcessOptions options;
  options.output = Redirect::pipe;
  options.ownGroup = true;
  // Short sleeps, so that the shell runs its trap soon whichever member the signal hits.
  Started started = Process::start(
      sh("trap 'echo interrupted; exit 7' INT; echo ready; while :; do sleep 0.05; done"), options);
  ASSERT_TRUE(started.process);
  Process& child = *started.process;
  std::string line;
  ASSERT_TRUE(child.readLine(Pipe::output, line));
  EXPECT_EQ(line, "ready");
  // With ownGroup the child leads its own process group, whose id equals its pid.
  EXPECT_EQ(::getpgid(child.pid()), child.pid());
  EXPECT_TRUE(child.signal(SIGINT));
  ExitStatus status = child.wait(10s);
  EXPECT_EQ(status.code, 7);
  EXPECT_FALSE(status.timedOut);
  // Output buffered in the pipe stays readable after wait has reaped the child.
  EXPECT_EQ(child.readAll(Pipe::output), "interrupted\n");
  EXPECT_FALSE(child.signal(SIGINT));  // reaped: no signal to a pid that may be reused
  EXPECT_EQ(child.wait().code, 7);     // the same status again
}

TEST(Process, WaitWithATimeLimitKillsAndReaps) {
  // The brace list fills ProcessOptions in declaration order: all three Redirect fields discard
  // and ownGroup is false.
  Started started =
      Process::start({"/bin/sleep", "30"},
                     {Redirect::discard, Redirect::discard, Redirect::discard, false, {}, {}, {}});
  ASSERT_TRUE(started.process);
  // Once 100 ms pass, wait kills the child with SIGKILL, reaps it and marks the status as timed
  // out.
  ExitStatus status = started.process->wait(100ms);
  EXPECT_TRUE(status.timedOut);
  EXPECT_EQ(status.signal, SIGKILL);
  EXPECT_TRUE(noChildren());
}

TEST(Process, DroppingARunningChildKillsAndReapsIt) {
  ProcessOptions options;
  options.ownGroup = true;
  pid_t pid;
  {
    Started started = Process::start(sh("sleep 30 & sleep 30"), options);
    ASSERT_TRUE(started.process);
    pid = started.process->pid();
  }
  // kill with signal 0 fails once the pid is gone, so leaving the scope both killed and reaped the
  // child.
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_TRUE(noChildren());
}

TEST(Process, WaitFromOneThreadWhileAnotherSignals) {
  Started started = Process::start({"/bin/sleep", "30"});
  ASSERT_TRUE(started.process);
  Process& child = *started.process;
  ExitStatus status;
  std::thread waiter([&] { status = child.wait(); });
  // The pause lets the waiter thread block in wait before the signal is sent from this thread.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(child.signal(SIGTERM));
  waiter.join();
  EXPECT_EQ(status.signal, SIGTERM);
}

}  // namespace
}  // namespace fz
