/*
 * Locates pandoc and the bundled Python and describes how each is run; the setups go to WasmTool,
 * which probes pandoc with the listed argument lists and reports an empty program as not in this
 * build.
 */
#include "tools/programs.h"

#include <filesystem>
#include <system_error>

#include "media/tools.h"
#include "site/box.h"

namespace fz {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::string findPandoc() {
  std::string folder = toolFolder();
  // The tool folder's pandoc is taken only when it is an executable file; otherwise findTool looks
  // elsewhere.
  if (!folder.empty() && isExecutableFile(folder + "/pandoc")) return folder + "/pandoc";
  return findTool("pandoc");
}

ToolSetup pandocSetup(const std::string& program) {
  ToolSetup setup;
  setup.name = "pandoc";
  setup.program = program;
  setup.readable = {"/usr/share/pandoc"};
  setup.probes = {{"--version"}, {"--list-input-formats"}};
  return setup;
}

std::string pythonHome() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  fs::path home = (exe.parent_path() / "../lib/fizzmoot/python").lexically_normal();
  return isExecutableFile((home / "bin/python").string()) ? home.string() : std::string();
}

ToolSetup pythonSetup(const std::string& home) {
  ToolSetup setup;
  setup.name = "python";
  // With no executable bin/python the setup keeps only its name, so the tool reports it isn't in
  // this build.
  if (home.empty() || !isExecutableFile(home + "/bin/python")) return setup;
  setup.calledAs = home + "/bin/python";
  setup.program = realPath(setup.calledAs);
  // The interpreter's standard library: /usr/bin/python3.11 reads /usr/lib/python3.11.
  fs::path interpreter(setup.program);
  setup.readable = {
      home, (interpreter.parent_path().parent_path() / "lib" / interpreter.filename()).string()};
  return setup;
}

}  // namespace fz
