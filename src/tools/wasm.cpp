/*
 * Runs a tool program inside the box. commandFor builds the boxed command line, launch starts it
 * in its own process group with only the given environment, and start first checks the cached
 * probe results, then records the process in running_ so close can kill it. collect drains output
 * and errors on threads, feeds any input, waits and turns the exit status into a message; finish
 * and runWith take the process out of running_ afterwards. mu_ guards facts_ and running_.
 */
#include "tools/wasm.h"

#include <signal.h>

#include <thread>

#include <fmt/format.h>

#include "site/box.h"

namespace fz {
namespace {

// Error output past this is read and dropped: a tool gone wild could print without end.
constexpr size_t kErrorsKept = 1 << 20;

// Reads a pipe to its end into `into`, or drops it when `into` is null.
std::thread drain(Process& process, Pipe pipe, std::string* into) {
  // Output is taken whole in one read; errors line by line, so the cap can apply.
  if (pipe == Pipe::output) {
    return std::thread([&process, into] {
      std::string all = process.readAll(Pipe::output);
      if (into) *into = std::move(all);
    });
  }
  return std::thread([&process, into] {
    std::string line;
    while (process.readLine(Pipe::errors, line)) {
      // Lines past the cap are still read, so the pipe keeps draining; the test comes before
      // appending, so the kept text may pass 1 MiB by one line.
      if (into && into->size() < kErrorsKept) *into += line + "\n";
    }
  });
}

}  // namespace

std::string toolError(const ExitStatus& status, std::chrono::milliseconds limit) {
  // A limit of 1500 ms gives "it took longer than 1.5 s"; a timeout wins over exit codes and
  // signals.
  if (status.timedOut) return fmt::format("it took longer than {:g} s", limit.count() / 1000.0);
  if (status.code > 0) return fmt::format("exit status {}", status.code);
  if (status.signal == SIGXFSZ) return "it wrote a file over the limit";
  if (status.signal == SIGKILL) return "it was stopped";
  if (status.signal != 0) return fmt::format("it ended with signal {}", status.signal);
  // Code 0 with no signal is success, an empty string.
  return status.code == 0 ? "" : "it ended abnormally";
}

WasmTool::WasmTool(ToolSetup setup) : setup_(std::move(setup)) {}

WasmTool::~WasmTool() {
  close();
}

std::vector<std::string> WasmTool::commandFor(const Mounts& mounts,
                                              const std::vector<std::string>& args) const {
  const std::string runner = setup_.runner.empty() ? ownExecutable() : setup_.runner;
  Box box(setup_.program);
  // The setup's readable folders and the run's are both readable; only mounts.folder, when given,
  // is writable.
  box.startThrough(runner).read(setup_.readable).read(mounts.readable).noUdp();
  box.limit(setup_.limits.dataBytes, setup_.limits.fileBytes);
  if (!mounts.folder.empty()) box.write({mounts.folder});
  if (!setup_.calledAs.empty()) box.callAs(setup_.calledAs);
  return box.argv(args);
}

ToolFacts WasmTool::facts() {
  std::lock_guard lock(mu_);
  // Probes run once; the lock is held through them, so concurrent callers wait, and close clears
  // the cache.
  if (facts_) return *facts_;
  ToolFacts found;
  found.program = setup_.program;
  if (setup_.program.empty()) {
    found.error = setup_.name + " isn't in this build";
  } else {
    for (const std::vector<std::string>& probe : setup_.probes) {
      ProcessOptions options;
      options.output = Redirect::pipe;
      options.errors = Redirect::discard;
      // Probes get no mounts, an empty environment and discarded error output; the first failing
      // one stops the rest.
      ToolProcess started = launch({}, {}, probe, options);
      if (!started.process) {
        found.error = started.error;
        break;
      }
      std::string output;
      std::string error = collect(*started.process, {std::nullopt, &output, nullptr}, kProbeLimit);
      if (!error.empty()) {
        // For example "pandoc --version: exit status 2".
        found.error = setup_.name + " " + fmt::format("{}", fmt::join(probe, " ")) + ": " + error;
        break;
      }
      found.answers.push_back(std::move(output));
    }
  }
  facts_ = found;
  return found;
}

ToolProcess WasmTool::launch(const Mounts& mounts, std::vector<std::string> environment,
                             const std::vector<std::string>& args, ProcessOptions options) const {
  options.ownGroup = true;
  options.folder = mounts.folder;
  options.inheritEnvironment = false;
  options.environment = std::move(environment);
  Started started = Process::start(commandFor(mounts, args), options);
  return {std::move(started.process), std::move(started.error)};
}

ToolProcess WasmTool::start(const Mounts& mounts, std::vector<std::string> environment,
                            const std::vector<std::string>& args, ProcessOptions options) {
  ToolFacts found = facts();
  // A failed probe refuses every start with the probe's error.
  if (!found.error.empty()) return {nullptr, found.error};
  ToolProcess started = launch(mounts, std::move(environment), args, std::move(options));
  if (started.process) {
    std::lock_guard lock(mu_);
    // The entry stays until finish or runWith erases it.
    running_.insert(started.process.get());
  }
  return started;
}

std::string WasmTool::collect(Process& process, const ToolStreams& streams,
                              std::optional<std::chrono::milliseconds> limit) {
  std::thread output =
      process.fd(Pipe::output) >= 0 ? drain(process, Pipe::output, streams.output) : std::thread();
  std::thread errors =
      process.fd(Pipe::errors) >= 0 ? drain(process, Pipe::errors, streams.errors) : std::thread();
  // Input is written after the drain threads start, so a tool that prints before reading cannot
  // block on a full pipe.
  if (streams.input) {
    process.writeInput(*streams.input);
    process.closeInput();
  }
  ExitStatus status = process.wait(limit);
  // The group is gone: the pipes end once the last of it has closed them.
  if (output.joinable()) output.join();
  if (errors.joinable()) errors.join();
  // Without a limit 0 ms is passed, used only in the timeout message.
  return toolError(status, limit.value_or(std::chrono::milliseconds(0)));
}

std::string WasmTool::finish(Process& process, std::optional<std::chrono::milliseconds> limit) {
  ExitStatus status = process.wait(limit);
  {
    std::lock_guard lock(mu_);
    running_.erase(&process);
  }
  return toolError(status, limit.value_or(std::chrono::milliseconds(0)));
}

std::string WasmTool::run(std::chrono::milliseconds limit, const std::string& folder,
                          std::string* output, std::string* errors,
                          const std::vector<std::string>& args) {
  return runWith(limit, Mounts{folder, {}}, {}, ToolStreams{std::nullopt, output, errors}, args);
}

std::string WasmTool::runWith(std::chrono::milliseconds limit, const Mounts& mounts,
                              std::vector<std::string> environment, const ToolStreams& streams,
                              const std::vector<std::string>& args) {
  ProcessOptions options;
  // Streams the caller doesn't want are discarded, so no unread pipe fills up.
  options.input = streams.input ? Redirect::pipe : Redirect::discard;
  options.output = streams.output ? Redirect::pipe : Redirect::discard;
  options.errors = streams.errors ? Redirect::pipe : Redirect::discard;
  ToolProcess started = start(mounts, std::move(environment), args, options);
  if (!started.process) return started.error;
  std::string error = collect(*started.process, streams, limit);
  std::lock_guard lock(mu_);
  // Erased before started is destroyed at return, so close never signals a freed process.
  running_.erase(started.process.get());
  return error;
}

void WasmTool::close() {
  std::lock_guard lock(mu_);
  for (Process* process : running_)
    process->signal(SIGKILL);
  // Clearing the cache makes the next start probe again.
  facts_.reset();
}

}  // namespace fz
