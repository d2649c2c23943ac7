/*
 * Locates outside programs: PATH gets the application's own tool folder in front and existing
 * package-manager folders behind, and the search takes only absolute PATH entries holding an
 * executable regular file. Folders beside the executable are resolved through /proc/self/exe.
 * ffmpegCmd joins the search to the sandbox wrapper and runs the bare name when ffmpeg isn't
 * found.
 */
#include "media/tools.h"

#include "site/profiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fz {
namespace {

namespace fs = std::filesystem;

// Where package managers outside the system put programs, searched after PATH.
constexpr const char* kExtraToolFolders[] = {"/opt/homebrew/bin", "/usr/local/bin",
                                             "/opt/local/bin"};

bool isFolder(const std::string& path) {
  std::error_code ec;
  // Errors count as not a folder, and an empty path never is one.
  return !path.empty() && fs::is_directory(path, ec);
}

// The folder of the running executable, or empty when it is not known.
fs::path executableFolder() {
  std::error_code ec;
  // /proc/self/exe links to the running binary on Linux; when it can't be read the result is
  // empty, and so is every folder beside the executable.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.lexically_normal().parent_path();
}

// A folder beside the executable's, or empty when it does not exist.
std::string besideExecutable(const fs::path& relative) {
  fs::path folder = executableFolder();
  if (folder.empty()) return {};
  std::string path = (folder / relative).lexically_normal().string();
  // Trailing slashes are dropped so the text matches PATH entries compared in setToolPath; "/"
  // itself stays.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return isFolder(path) ? path : std::string();
}

std::vector<std::string> splitPath(const std::string& text) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    // Empty PATH text gives no entries, but empty pieces between colons are kept: "a::b" gives
    // "a", "", "b"; at the end colon is npos and substr takes the rest.
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return parts;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& entry : list)
    if (entry == item) return true;
  return false;
}

}  // namespace

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string toolFolder() {
  return besideExecutable("../lib/fizzmoot/bin");
}

std::string resourceFolder() {
  return besideExecutable("../share/fizzmoot");
}

void setToolPath() {
  const char* current = std::getenv("PATH");
  std::vector<std::string> list = splitPath(current ? current : "");
  std::string own = toolFolder();
  // The own folder goes first so its tools come before the system's, and only once, even if
  // setToolPath runs again.
  if (!own.empty() && !contains(list, own)) list.insert(list.begin(), own);
  for (const char* folder : kExtraToolFolders) {
    // Extra folders go last and only when they exist, so they never come before the system's
    // programs.
    if (isFolder(folder) && !contains(list, folder)) list.push_back(folder);
  }
  std::string joined;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) joined += ':';
    joined += list[i];
  }
  ::setenv("PATH", joined.c_str(), 1);
}

std::string findTool(const std::string& name) {
  if (name.empty()) return {};
  // A name with a slash is taken as a path and only checked, never searched.
  if (name.find('/') != std::string::npos) return isExecutableFile(name) ? name : std::string();
  const char* path = std::getenv("PATH");
  for (const std::string& folder : splitPath(path ? path : "")) {
    // Relative entries would find programs in whatever folder we happen to run in.
    if (folder.empty() || folder[0] != '/') continue;
    // A slash is added only when the entry lacks one: "/usr/bin" and "/usr/bin/" both give
    // "/usr/bin/ffmpeg".
    std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
    if (isExecutableFile(candidate)) return candidate;
  }
  return {};
}

Command ffmpegCmd(std::optional<std::chrono::milliseconds> timeLimit,
                  std::vector<std::string> extraPaths, std::vector<std::string> args,
                  const std::vector<std::string>& readable) {
  Command command;
  std::string ffmpeg = findTool("ffmpeg");
  if (ffmpeg.empty()) {
    // Not installed: run by name, so that the error names the missing program.
    command.argv.push_back("ffmpeg");
    for (std::string& arg : args)
      command.argv.push_back(std::move(arg));
  } else {
    // Otherwise the found binary runs through ffmpegBox, which is given the paths it writes and
    // the files in readable it may read.
    command.argv = ffmpegBox(ffmpeg, extraPaths, args).read(readable).argv(args);
  }
  command.timeLimit = timeLimit;
  command.extraPaths = std::move(extraPaths);
  return command;
}

}  // namespace fz
