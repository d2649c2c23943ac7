// Finding the outside programs, and the encoder's command wrapper.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace fz {

// Puts the application's tool folder first on PATH; called first thing at start.
void setToolPath();

// The application's own tool folder (next to the executable: ../lib/fizzmoot/bin), or empty
// when it does not exist.
std::string toolFolder();

// The application's resources folder (../share/fizzmoot), or empty when it does not exist.
std::string resourceFolder();

// A regular file we may execute.
bool isExecutableFile(const std::string& path);

// The full path of an executable found along PATH (absolute entries only), or empty.
std::string findTool(const std::string& name);

// A command ready to run.
struct Command {
  std::vector<std::string> argv;
  std::optional<std::chrono::milliseconds> timeLimit;
  std::vector<std::string> extraPaths;  // files the boxed program must reach
};

// "ffmpeg" (by full path when found) with the arguments, in the encoder's box while the
// sandbox is on: it reads its inputs and `readable`, writes `extraPaths` and reaches the
// RTSP ports on 127.0.0.1 among the arguments.
Command ffmpegCmd(std::optional<std::chrono::milliseconds> timeLimit,
                  std::vector<std::string> extraPaths, std::vector<std::string> args,
                  const std::vector<std::string>& readable = {});

}  // namespace fz
