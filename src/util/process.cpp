/*
 * Starts child programs with posix_spawnp and owns them until they are reaped. start() makes the
 * pipes, lays out file actions for the standard streams and passed descriptors, resets signal
 * state and merges the environment; the Process then keeps the parent's pipe ends and a pidfd.
 * readLine and readAll share a buffer per pipe. Waiting polls the pidfd or peeks with waitid
 * without reaping, and only reap() takes the child away, under the same mutex signal() holds.
 * runCollected ties these together in one poll loop with a kill-then-drain deadline.
 */
#include "util/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include <fmt/format.h>

extern char** environ;

namespace fz {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long a killed group may keep the output pipe open before the reader gives up.
constexpr milliseconds kDrainAfterKill{1000};

std::string errorText(int error) {
  return std::generic_category().message(error);
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Moves a descriptor above the standard three, so that dup2 in the child always copies it.
int aboveStandard(int fd) {
  if (fd > 2) return fd;
  // Takes the lowest free descriptor from 3 up, keeping close-on-exec; the original is closed even
  // when this fails and returns -1.
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

bool makePipe(int ends[2]) {
  // O_CLOEXEC keeps every pipe end out of other children started meanwhile; this child gets its
  // ends only through the dup2 actions.
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  ends[0] = aboveStandard(ends[0]);
  ends[1] = aboveStandard(ends[1]);
  if (ends[0] < 0 || ends[1] < 0) {
    closeFd(ends[0]);
    closeFd(ends[1]);
    return false;
  }
  return true;
}

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  // A pidfd lets waitForExit poll for the child's end; -1 sends it to the waitid loop instead.
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

ExitStatus statusFrom(int waitStatus) {
  ExitStatus status;
  // With a blocking waitpid exactly one case holds: exit 3 gives code 3 and signal 0; SIGKILL
  // gives code -1 and signal 9.
  if (WIFEXITED(waitStatus)) status.code = WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) status.signal = WTERMSIG(waitStatus);
  return status;
}

// Milliseconds left until the deadline, for poll(): -1 without one, never below 0.
int pollTimeout(std::optional<Clock::time_point> deadline) {
  if (!deadline) return -1;
  auto left = std::chrono::duration_cast<milliseconds>(*deadline - Clock::now()).count();
  // Capped at 60 s so the value fits an int: a deadline 90 s away gives 60000.
  return left < 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Reads once into the buffer; false at the end of the stream or on an error.
bool readSome(int fd, std::string& into) {
  char chunk[16 * 1024];
  for (;;) {
    // Reads at most 16 KiB per call; end of stream and any error other than EINTR both return
    // false, so callers treat a broken pipe as its end.
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      into.append(chunk, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

Started Process::start(const std::vector<std::string>& argv, const ProcessOptions& options) {
  // Refused before any descriptor is made, so this return has nothing to clean up.
  if (argv.empty() || argv[0].empty()) return {nullptr, "no program given"};

  int inputPipe[2] = {-1, -1}, outputPipe[2] = {-1, -1}, errorPipe[2] = {-1, -1};
  auto closeAll = [&] {
    for (int* ends : {inputPipe, outputPipe, errorPipe}) {
      closeFd(ends[0]);
      closeFd(ends[1]);
    }
  };
  // Only streams set to pipe get one; the others stay -1, which closeAll skips.
  if ((options.input == Redirect::pipe && !makePipe(inputPipe)) ||
      (options.output == Redirect::pipe && !makePipe(outputPipe)) ||
      (options.errors == Redirect::pipe && !makePipe(errorPipe))) {
    // Saved before closeAll, whose close calls may change errno.
    int error = errno;
    closeAll();
    return {nullptr, fmt::format("can't make a pipe: {}", errorText(error))};
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (options.input) {
    case Redirect::pipe:
      // The child reads the pipe as standard input; the parent keeps the write end.
      posix_spawn_file_actions_adddup2(&actions, inputPipe[0], 0);
      break;
    case Redirect::discard:
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
      break;
    // Inherit adds no action, so the child shares the parent's descriptor.
    default:
      break;
  }
  switch (options.output) {
    case Redirect::pipe:
      posix_spawn_file_actions_adddup2(&actions, outputPipe[1], 1);
      break;
    case Redirect::discard:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      break;
    default:
      break;
  }
  switch (options.errors) {
    case Redirect::pipe:
      posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
      break;
    case Redirect::discard:
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      break;
    case Redirect::toOutput:
      // Runs after the output action, so standard error follows wherever standard output now
      // points, pipe or /dev/null.
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
      break;
    default:
      break;
  }
  // Passed descriptors go through copies above their targets, so that no dup2 overwrites a
  // descriptor still to be copied; dup2 also clears close-on-exec on the target.
  const int firstFree = 3 + static_cast<int>(options.passFds.size());
  // With passFds {7, 3}, firstFree is 5: copies land at 5 or above and are then moved onto 3 and
  // 4; moving 7 straight onto 3 would destroy 3 before it reached 4.
  std::vector<int> copies;
  for (int fd : options.passFds) {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, firstFree);
    // Copies made so far are closed along with the pipes.
    if (copy < 0) {
      int error = errno;
      for (int c : copies)
        ::close(c);
      closeAll();
      posix_spawn_file_actions_destroy(&actions);
      return {nullptr, fmt::format("can't pass a descriptor: {}", errorText(error))};
    }
    copies.push_back(copy);
  }
  for (size_t i = 0; i < copies.size(); ++i)
    posix_spawn_file_actions_adddup2(&actions, copies[i], 3 + static_cast<int>(i));
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors other libraries opened without close-on-exec stay with the parent.
  posix_spawn_file_actions_addclosefrom_np(&actions, firstFree);
#endif
  if (!options.folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  posix_spawnattr_setsigmask(&attributes, &none);    // blocked signals are not inherited
  posix_spawnattr_setsigdefault(&attributes, &all);  // nor ignored ones (SIGPIPE...)
  // Group 0 makes the child the leader of a new group whose id is its pid, which signal() targets
  // as -pid.
  if (options.ownGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, flags);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  std::vector<std::string> environment;
  // Inherited entries whose name an added entry also sets are skipped, then every added entry is
  // appended: adding PATH=/bin drops the inherited PATH. With inheritEnvironment false the loop
  // stops at once.
  for (char** entry = environ; options.inheritEnvironment && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::string_view name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const std::string& added : options.environment)
      if (added.size() > name.size() && added.compare(0, name.size(), name) == 0 &&
          added[name.size()] == '=')
        replaced = true;
    if (!replaced) environment.emplace_back(text);
  }
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  // envp points into `environment`, which lives until after the spawn.
  std::vector<char*> envp;
  for (std::string& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp returns its error code instead of setting errno, so rc feeds the message.
  int rc = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  for (int c : copies)
    ::close(c);
  if (rc != 0) {
    closeAll();
    // Keeps the last path component: "/usr/bin/ffmpeg" gives "ffmpeg"; a bare name gives itself
    // because npos + 1 is 0.
    std::string name = argv[0].substr(argv[0].rfind('/') + 1);
    return {nullptr, fmt::format("can't start {}: {}", name, errorText(rc))};
  }

  std::unique_ptr<Process> process(new Process());
  process->pid_ = pid;
  process->ownGroup_ = options.ownGroup;
  process->pidFd_ = openPidFd(pid);
  process->inputFd_ = inputPipe[1];
  process->output_.fd = outputPipe[0];
  process->errors_.fd = errorPipe[0];
  // Hands the parent's ends to the Process before closeAll runs.
  inputPipe[1] = outputPipe[0] = errorPipe[0] = -1;
  closeAll();  // the child's ends
  return {std::move(process), ""};
}

// Pipes close first so a child blocked on them sees end of stream or EPIPE; a child not yet reaped
// is then killed and waited for.
Process::~Process() {
  closeFd(inputFd_);
  closeFd(output_.fd);
  closeFd(errors_.fd);
  bool running;
  {
    std::lock_guard lock(mu_);
    running = !reaped_;
  }
  if (running) {
    signal(SIGKILL);
    reap();
  }
  closeFd(pidFd_);
}

bool Process::writeInput(std::string_view data) {
  if (inputFd_ < 0) return false;
  // SIGPIPE is held back for this thread while writing; one raised here is taken away.
  sigset_t pipeSignal, previous, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  sigpending(&pending);
  // A SIGPIPE that was already pending before this write is left alone for the restored mask to
  // deliver.
  bool wasPending = sigismember(&pending, SIGPIPE);

  bool written = true;
  while (!data.empty()) {
    ssize_t n = ::write(inputFd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (errno == EPIPE && !wasPending) {
        timespec now{};
        // Consumes only the SIGPIPE this write raised; the zero timeout means the wait never
        // blocks.
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
      }
      written = false;
      break;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written;
}

void Process::closeInput() {
  closeFd(inputFd_);
}

int Process::fd(Pipe pipe) const {
  return pipe == Pipe::output ? output_.fd : errors_.fd;
}

bool Process::readLine(Pipe pipe, std::string& line, size_t maxLength) {
  Buffered& in = buffered(pipe);
  // A zero length would never make progress, so it becomes 1.
  if (maxLength == 0) maxLength = 1;
  for (;;) {
    size_t end = in.pending.find('\n');
    // A line feed within maxLength ends the line: with maxLength 4, "abcd\n" gives "abcd" because
    // the line feed is at index 4.
    if (end != std::string::npos && end <= maxLength) {
      line.assign(in.pending, 0, end);
      in.pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
    // No line feed within reach: once maxLength bytes are buffered, they are returned as one piece
    // and the rest comes later.
    if (in.pending.size() >= maxLength) {
      line.assign(in.pending, 0, maxLength);
      in.pending.erase(0, maxLength);
      return true;
    }
    // At end of stream the unterminated remainder is the last line; `ended` stays set, so later
    // calls return false without reading.
    if (in.ended || in.fd < 0 || !readSome(in.fd, in.pending)) {
      in.ended = true;
      if (in.pending.empty()) return false;
      line = std::move(in.pending);
      in.pending.clear();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }
}

std::string Process::readAll(Pipe pipe) {
  Buffered& in = buffered(pipe);
  std::string all = std::move(in.pending);
  in.pending.clear();
  while (!in.ended && in.fd >= 0 && readSome(in.fd, all)) {
  }
  in.ended = true;
  return all;
}

bool Process::waitForExit(std::optional<milliseconds> timeLimit) {
  if (!timeLimit) return true;  // reap() blocks
  auto deadline = Clock::now() + *timeLimit;
  if (pidFd_ >= 0) {
    for (;;) {
      pollfd entry{pidFd_, POLLIN, 0};
      int n = ::poll(&entry, 1, pollTimeout(deadline));
      if (n > 0) return true;
      if (n < 0 && errno == EINTR) continue;
      // A poll error drops the pidfd and falls back to the waitid loop with the same deadline.
      if (n < 0) break;  // fall back to looking
      if (Clock::now() >= deadline) return false;
    }
  }
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped, so its pid stays taken; WNOHANG makes this a check
    // repeated every 10 ms.
    int rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc < 0 && errno == EINTR) continue;
    // An error also counts as ended, which sends the caller on to reap().
    if (rc < 0 || info.si_pid == pid_) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

void Process::blockUntilEnded() {
  // Waits without taking the child away, and outside the lock, so that signal() stays
  // usable meanwhile and never aims at a pid the system may have handed out again.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

void Process::reap() {
  blockUntilEnded();
  std::lock_guard lock(mu_);
  // Several threads may get past blockUntilEnded; the flag under the lock lets only the first call
  // waitpid.
  if (reaped_) return;
  int waitStatus = 0;
  pid_t rc;
  do {
    rc = ::waitpid(pid_, &waitStatus, 0);
  } while (rc < 0 && errno == EINTR);
  // wait() set timedOut before the kill, and it must survive the new status.
  bool timedOut = status_.timedOut;
  // A failed waitpid leaves the default status: code -1, signal 0.
  status_ = rc == pid_ ? statusFrom(waitStatus) : ExitStatus{};
  status_.timedOut = timedOut;
  reaped_ = true;
}

ExitStatus Process::wait(std::optional<milliseconds> timeLimit) {
  {
    std::lock_guard lock(mu_);
    if (reaped_) return status_;
  }
  // The flag is set before the kill so that reap() carries it into the final status.
  if (!waitForExit(timeLimit)) {
    {
      std::lock_guard lock(mu_);
      status_.timedOut = true;
    }
    signal(SIGKILL);
  }
  reap();
  std::lock_guard lock(mu_);
  return status_;
}

bool Process::signal(int signalNumber) {
  std::lock_guard lock(mu_);
  if (reaped_ || pid_ <= 0) return false;
  // A negative pid sends the signal to the whole group made in start().
  return ::kill(ownGroup_ ? -pid_ : pid_, signalNumber) == 0;
}

Collected runCollected(const std::vector<std::string>& argv,
                       std::optional<std::chrono::milliseconds> timeLimit, size_t maxOutput) {
  Collected result;
  ProcessOptions options;
  options.input = Redirect::discard;
  options.output = Redirect::pipe;
  // Standard error shares the output pipe, so one descriptor carries everything in the order
  // printed.
  options.errors = Redirect::toOutput;
  options.ownGroup = true;
  Started started = Process::start(argv, options);
  if (!started.process) {
    result.error = started.error;
    return result;
  }
  Process& process = *started.process;

  std::optional<Clock::time_point> deadline;
  if (timeLimit) deadline = Clock::now() + *timeLimit;
  bool killed = false;
  std::string chunk;
  int fd = process.fd(Pipe::output);
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    int n = ::poll(&entry, 1, pollTimeout(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    // The first time-out kills the group and allows kDrainAfterKill for what remains; a second
    // stops reading even if a process outside the group keeps the pipe open.
    if (n == 0) {
      if (killed) break;  // a child that left the group still holds the pipe
      // Time is up: end the whole group, then take what it printed until then.
      killed = true;
      process.signal(SIGKILL);
      deadline = Clock::now() + kDrainAfterKill;
      continue;
    }
    chunk.clear();
    if (!readSome(fd, chunk)) break;
    // Chunks past maxOutput are still read, so the child never blocks on a full pipe, but they are
    // dropped: with 10 bytes of room and a 16-byte chunk, 10 are kept.
    if (result.output.size() < maxOutput) {
      result.output.append(chunk, 0, std::min(chunk.size(), maxOutput - result.output.size()));
    }
  }
  result.status = process.wait();
  // wait() got no limit and never sets timedOut, so the flag comes from this loop's own kill.
  result.status.timedOut = killed;
  return result;
}

}  // namespace fz
