// A box: the rules for one outside program, and the command line that runs the program
// inside them. Boxed, the program is started through our own executable with the hidden
// argument "--box" (see run_boxed.h), which locks itself in and then executes it.
#pragma once

#include <string>
#include <vector>

#include "site/box_rules.h"
#include "util/process.h"

namespace fz {

// The argument that makes our executable act as the box's runner.
inline constexpr const char* kBoxArgument = "--box";

// The absolute form of the path with symbolic links resolved. When the path itself can't
// be resolved (it doesn't exist yet), its parent folder is, and the last element appended;
// when that fails too, the plain absolute path.
std::string realPath(const std::string& path);

// The running executable, resolved; empty when it can't be found.
std::string ownExecutable();

// Built and used by one thread.
class Box {
 public:
  // The program may be run and read; a script's interpreter too. Runs through our own
  // executable until startThrough says otherwise.
  explicit Box(const std::string& program);

  // Each non-empty path (resolved) may be run and read: programs the boxed one starts in boxes
  // of their own.
  Box& run(const std::vector<std::string>& programs);
  // Each non-empty path (resolved) may be read: a folder with everything under it.
  Box& read(const std::vector<std::string>& paths);
  // Each non-empty path (resolved) may be read and written: a folder with everything under
  // it. A path must exist when the program starts, or it gets no rule.
  Box& write(const std::vector<std::string>& paths);
  Box& connect(int port);
  Box& bind(int port);
  Box& bindAnyPort();
  Box& noUdp();
  // Resource limits (limited_run.h), applied boxed or not: unboxed, the program is started
  // through our own executable with the hidden argument "--limits".
  Box& limit(uint64_t dataBytes, uint64_t fileBytes);
  // The executable that applies the box (one whose main hands "--box" to runBoxed).
  Box& startThrough(std::string runner);
  // The program is executed by this path (a symbolic link to it, say, which the program
  // looks at to find its files); the rules still name the program itself.
  Box& callAs(std::string path);

  const std::string& bin() const { return bin_; }
  const BoxRules& rules() const { return rules_; }
  const std::string& runner() const { return runner_; }

  // The command line that runs the program with the arguments: boxed while sandboxing()
  // holds, else the program and the arguments unchanged (behind the limits runner when the
  // box has limits).
  std::vector<std::string> argv(const std::vector<std::string>& args) const;
  // Always the boxed form: runner, "--box", the rules, "--", the program, the arguments.
  std::vector<std::string> boxedArgv(const std::vector<std::string>& args) const;
  // The program started from argv.
  Started command(const std::vector<std::string>& args, const ProcessOptions& options = {}) const;

 private:
  std::string bin_;
  std::string calledAs_;
  std::string runner_;
  BoxRules rules_;
};

// Spelled as the profiles speak: newBox(program).read(...).write(...).
inline Box newBox(const std::string& program) {
  return Box(program);
}

}  // namespace fz
