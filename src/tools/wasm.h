// An outside program the host runs on content it doesn't control (pandoc, the Python with
// Datasette): found once per session, then run in its box under its limits. The name is the
// one these tools had when they ran in-process; they are native programs here.
//
// Every run: its own process group, killed whole when the time limit passes ("it took longer
// than N s"); at most 2 GiB of data segment and 256 MiB per written file; an empty environment
// unless one is given; killed when the starting thread ends, and by close(). Boxed while the
// sandbox is on: the working folder is the only writable path.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "util/process.h"

namespace fz {

struct ToolLimits {
  static constexpr uint64_t kDataBytes = 2ull << 30;
  static constexpr uint64_t kFileBytes = 256ull << 20;
  uint64_t dataBytes = kDataBytes;
  uint64_t fileBytes = kFileBytes;
};

// What one run may reach beside the program: its working folder (read and written; it runs
// there) and paths it reads.
struct Mounts {
  std::string folder;
  std::vector<std::string> readable;
};

// The standard streams of one run; a null string discards the stream.
struct ToolStreams {
  std::optional<std::string> input;
  std::string* output = nullptr;
  std::string* errors = nullptr;
};

// What was found once per session: the program and, for each probe, what it printed.
struct ToolFacts {
  std::string program;
  std::vector<std::string> answers;
  std::string error;  // "pandoc isn't in this build", or why a probe failed
};

struct ToolSetup {
  std::string name;     // "pandoc" or "python"
  std::string program;  // the program to run; empty when it isn't in this build
  // Executed by this path (a virtual environment's link to its interpreter); empty: program.
  std::string calledAs;
  std::vector<std::string> readable;             // read by every run (data folders)
  std::vector<std::vector<std::string>> probes;  // argument lists run once per session
  ToolLimits limits;
  // The executable that applies limits and boxes (one whose main runs the hidden roles);
  // empty: our own.
  std::string runner;
};

// A started run whose pipes the caller uses; `finish` waits for it.
struct ToolProcess {
  std::unique_ptr<Process> process;
  std::string error;
};

class WasmTool {
 public:
  static constexpr std::chrono::seconds kProbeLimit{20};

  explicit WasmTool(ToolSetup setup);
  // Kills the runs under way.
  ~WasmTool();
  WasmTool(const WasmTool&) = delete;
  WasmTool& operator=(const WasmTool&) = delete;

  const std::string& name() const { return setup_.name; }
  // The tool has a program.
  bool ok() const { return !setup_.program.empty(); }

  // The program and its probes' answers: found on the first call of a session (under the
  // tool's mutex, so two first runs find it once), kept until close().
  ToolFacts facts();

  // `runWith` with `folder` as the working folder, no environment and no standard input.
  std::string run(std::chrono::milliseconds limit, const std::string& folder, std::string* output,
                  std::string* errors, const std::vector<std::string>& args);
  // Runs to the end. An empty text on exit code 0, otherwise why not.
  std::string runWith(std::chrono::milliseconds limit, const Mounts& mounts,
                      std::vector<std::string> environment, const ToolStreams& streams,
                      const std::vector<std::string>& args);

  // Starts a run with the pipes of `options` (its group, folder and environment are set
  // here), after finding the program; `finish` waits for its end and gives runWith's error.
  ToolProcess start(const Mounts& mounts, std::vector<std::string> environment,
                    const std::vector<std::string>& args, ProcessOptions options);
  std::string finish(Process& process, std::optional<std::chrono::milliseconds> limit);

  // Kills the runs under way and forgets what was found. Safe on a tool without a program.
  void close();

 private:
  ToolProcess launch(const Mounts& mounts, std::vector<std::string> environment,
                     const std::vector<std::string>& args, ProcessOptions options) const;
  std::vector<std::string> commandFor(const Mounts& mounts,
                                      const std::vector<std::string>& args) const;
  std::string collect(Process& process, const ToolStreams& streams,
                      std::optional<std::chrono::milliseconds> limit);

  const ToolSetup setup_;
  std::mutex mu_;  // guards the fields below
  std::optional<ToolFacts> facts_;
  std::set<Process*> running_;
};

// The text of a run that ended badly: "it took longer than 90 s", "exit status 2", ...
std::string toolError(const ExitStatus& status, std::chrono::milliseconds limit);

}  // namespace fz
