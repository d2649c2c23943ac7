/*
 * Builds a Box's rules from a program path and chained calls that add programs, paths, ports and
 * limits, resolving every path through realPath, and turns them into the command line that starts
 * the program. The constructor puts the program and, for a "#!" script, its interpreter on the
 * runnable list. While sandboxing() holds, argv gives the boxed form: the runner, "--box", the
 * encoded rules, "--" and the program. Otherwise it gives the bare program, placed behind the
 * runner and kLimitsArgument when a limit is set. command passes that command line to
 * Process::start.
 */
#include "site/box.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "site/limited_run.h"
#include "site/sandbox.h"

namespace fz {
namespace {

namespace fs = std::filesystem;

// The interpreter named on a script's "#!" line, or empty.
std::string interpreterOf(const std::string& program) {
  // Only the first line is read. A trailing "\r" is kept and is excluded when the end is searched
  // for. "#!/bin/sh -e" yields "/bin/sh", and "#! /usr/bin/env python" yields "/usr/bin/env", so
  // only env is added, not python.
  std::ifstream file(program, std::ios::binary);
  std::string line;
  if (!file || !std::getline(file, line) || line.rfind("#!", 0) != 0) return {};
  size_t start = line.find_first_not_of(" \t", 2);
  if (start == std::string::npos) return {};
  size_t end = line.find_first_of(" \t\r", start);
  return line.substr(start, end == std::string::npos ? end : end - start);
}

void addPaths(const std::vector<std::string>& paths, std::vector<std::string>& list) {
  for (const std::string& path : paths)
    if (!path.empty()) list.push_back(realPath(path));
}

}  // namespace

// A full canonical path needs every element to exist. Otherwise only the parent is made canonical,
// so "/tmp/link/new.txt" with a missing file still gets the link resolved. A path ending in a
// separator has no filename and comes back only normalised.
std::string realPath(const std::string& path) {
  std::error_code ec;
  fs::path whole = fs::canonical(path, ec);
  if (!ec) return whole.string();
  fs::path absolute = fs::absolute(path, ec).lexically_normal();
  if (ec) return path;
  if (absolute.has_parent_path() && absolute.has_filename()) {
    fs::path parent = fs::canonical(absolute.parent_path(), ec);
    if (!ec) return (parent / absolute.filename()).string();
  }
  return absolute.string();
}

std::string ownExecutable() {
  std::error_code ec;
  // Errors give an empty string, which argv would still use as the runner.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

// bin_ is resolved before the "#!" line is looked up, so the interpreter comes from the real file
// and not from a link to it.
Box::Box(const std::string& program) : bin_(realPath(program)), runner_(ownExecutable()) {
  rules_.programs.push_back(bin_);
  std::string interpreter = interpreterOf(bin_);
  if (!interpreter.empty()) rules_.programs.push_back(realPath(interpreter));
}

Box& Box::run(const std::vector<std::string>& programs) {
  addPaths(programs, rules_.programs);
  return *this;
}

Box& Box::read(const std::vector<std::string>& paths) {
  addPaths(paths, rules_.readable);
  return *this;
}

Box& Box::write(const std::vector<std::string>& paths) {
  addPaths(paths, rules_.writable);
  return *this;
}

Box& Box::connect(int port) {
  rules_.connectPorts.push_back(port);
  return *this;
}

Box& Box::bind(int port) {
  rules_.bindPorts.push_back(port);
  return *this;
}

Box& Box::bindAnyPort() {
  rules_.bindAnyPort = true;
  return *this;
}

Box& Box::noUdp() {
  rules_.udp = false;
  return *this;
}

Box& Box::limit(uint64_t dataBytes, uint64_t fileBytes) {
  rules_.dataLimit = dataBytes;
  rules_.fileLimit = fileBytes;
  return *this;
}

Box& Box::startThrough(std::string runner) {
  runner_ = std::move(runner);
  return *this;
}

Box& Box::callAs(std::string path) {
  calledAs_ = std::move(path);
  return *this;
}

std::vector<std::string> Box::argv(const std::vector<std::string>& args) const {
  if (sandboxing()) return boxedArgv(args);
  std::vector<std::string> plain;
  // With limit(100, 200) and no sandbox, the result is {runner_, kLimitsArgument, "100", "200",
  // "--", program, args...}, the layout that runLimited checks.
  if (rules_.dataLimit > 0 || rules_.fileLimit > 0)
    plain = {runner_, kLimitsArgument, std::to_string(rules_.dataLimit),
             std::to_string(rules_.fileLimit), "--"};
  // calledAs_ changes only the path that is executed; rules_ still name bin_.
  plain.push_back(calledAs_.empty() ? bin_ : calledAs_);
  plain.insert(plain.end(), args.begin(), args.end());
  return plain;
}

std::vector<std::string> Box::boxedArgv(const std::vector<std::string>& args) const {
  std::vector<std::string> boxed{runner_, kBoxArgument, encodeRules(rules_), "--",
                                 calledAs_.empty() ? bin_ : calledAs_};
  boxed.insert(boxed.end(), args.begin(), args.end());
  return boxed;
}

Started Box::command(const std::vector<std::string>& args, const ProcessOptions& options) const {
  return Process::start(argv(args), options);
}

}  // namespace fz
