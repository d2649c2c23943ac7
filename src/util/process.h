// Child programs: started from an argument list (no shell), with chosen pipes, optionally in a
// process group of their own, inheriting the environment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fz {

// Where one standard stream of the child goes.
enum class Redirect {
  inherit,   // the parent's own stream
  discard,   // /dev/null
  pipe,      // a pipe the parent reads or writes
  toOutput,  // standard error only: the same place as standard output
};

struct ProcessOptions {
  Redirect input = Redirect::discard;
  Redirect output = Redirect::pipe;
  Redirect errors = Redirect::pipe;
  // A process group of its own: signals and the time-out kill reach its children too.
  bool ownGroup = false;
  // The working folder of the child; empty keeps the parent's.
  std::string folder;
  // Descriptors the child gets as 3, 4, 5, ... in this order (the parent keeps its own).
  std::vector<int> passFds;
  // "NAME=value" entries added to the inherited environment, replacing the same names.
  std::vector<std::string> environment;
  // False: the child gets `environment` and nothing else.
  bool inheritEnvironment = true;
};

// How a child ended.
struct ExitStatus {
  int code = -1;          // the exit code when the program exited by itself, else -1
  int signal = 0;         // the signal that ended it, else 0
  bool timedOut = false;  // it was killed because its time limit passed
  bool success() const { return code == 0; }
};

// The pipes a parent reads.
enum class Pipe { output, errors };

class Process;

struct Started {
  std::unique_ptr<Process> process;  // null when the program could not be started
  std::string error;                 // "can't start ffmpeg: No such file or directory"
};

// One child program. All descriptors are close-on-exec; the child gets only its three
// standard streams and the descriptors it is passed. Destroying a Process whose child still runs
// kills it (its group when it has one) and reaps it, so no zombie is left behind.
//
// Threads: each pipe may be read by one thread while another waits or signals; wait()
// and signal() may be called from different threads.
class Process {
 public:
  static constexpr size_t kMaxLine = 64 * 1024;

  static Started start(const std::vector<std::string>& argv, const ProcessOptions& options = {});

  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  // Writes all of the data to the child's standard input. False when the child closed it
  // (never raises SIGPIPE) or there is no input pipe.
  bool writeInput(std::string_view data);
  void closeInput();

  // The next line of a pipe, without its line feed (and carriage return). Lines longer
  // than maxLength come in pieces. False at the end of the stream.
  bool readLine(Pipe pipe, std::string& line, size_t maxLength = kMaxLine);

  // Everything left in a pipe, up to its end.
  std::string readAll(Pipe pipe);

  // Waits for the child to end. With a time limit that passes first, the child (its group
  // when it has one) is killed with SIGKILL and the status says timedOut. Waiting again
  // returns the same status.
  ExitStatus wait(std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);

  // Sends a signal to the child's group when it has one, otherwise to the child. False
  // once the child has been reaped.
  bool signal(int signalNumber);

  // The descriptor of a pipe the parent reads, or -1.
  int fd(Pipe pipe) const;

 private:
  Process() = default;

  struct Buffered {
    int fd = -1;
    std::string pending;
    bool ended = false;
  };
  Buffered& buffered(Pipe pipe) { return pipe == Pipe::output ? output_ : errors_; }
  bool waitForExit(std::optional<std::chrono::milliseconds> timeLimit);
  void blockUntilEnded();
  void reap();

  pid_t pid_ = -1;
  bool ownGroup_ = false;
  int pidFd_ = -1;  // pidfd of the child when the kernel offers one
  int inputFd_ = -1;
  Buffered output_;
  Buffered errors_;

  std::mutex mu_;  // guards reaped_ and status_, so that no signal goes to a reused pid
  bool reaped_ = false;
  ExitStatus status_;
};

// The result of running a program to its end.
struct Collected {
  std::string output;  // standard output and standard error together, as printed
  ExitStatus status;
  std::string error;  // set when the program could not be started
};

// Runs a program in its own process group with standard input from /dev/null, collecting
// standard output and standard error together. When the time limit passes, the group is
// killed and what was printed until then is returned. Output past maxOutput bytes is read
// and dropped.
Collected runCollected(const std::vector<std::string>& argv,
                       std::optional<std::chrono::milliseconds> timeLimit,
                       size_t maxOutput = 16 * 1024 * 1024);

}  // namespace fz
