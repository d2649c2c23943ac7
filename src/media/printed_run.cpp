/*
 * Runs a command in its own process group, reading standard output on this thread and standard
 * error on another while a third thread waits for the process under the command's time limit.
 */
#include "media/printed_run.h"

#include <thread>

namespace fz {

Printed runPrinted(const Command& command) {
  ProcessOptions options;
  options.output = Redirect::pipe;
  options.errors = Redirect::pipe;
  options.ownGroup = true;
  Started started = Process::start(command.argv, options);
  Printed printed;
  if (!started.process) {
    printed.startError = started.error;
    return printed;
  }
  Process& process = *started.process;
  // Both threads capture locals by reference, so both joins must happen before printed is
  // returned.
  std::thread waiter([&] { printed.status = process.wait(command.timeLimit); });
  std::thread errors([&] {
    std::string line;
    while (process.readLine(Pipe::errors, line))
      if (printed.errors.size() < kMaxErrors) printed.errors += line + "\n";
  });
  printed.output = process.readAll(Pipe::output);
  errors.join();
  waiter.join();
  return printed;
}

}  // namespace fz
