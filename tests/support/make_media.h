// Small media files made with ffmpeg for tests.
#pragma once

#include <string>
#include <vector>

#include "util/process.h"

namespace fz::test {

// Runs ffmpeg with the arguments after "-y -loglevel error"; true when it made the file.
inline bool ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ffmpeg", "-y", "-loglevel", "error", "-nostdin"};
  argv.insert(argv.end(), args.begin(), args.end());
  Collected c = runCollected(argv, std::chrono::seconds(60));
  return c.status.success();
}

// A short movie with picture and sound.
inline bool makeMovie(const std::string& path, double seconds = 1) {
  std::string d = std::to_string(seconds);
  return ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10:duration=" + d, "-f", "lavfi",
                 "-i", "sine=frequency=440:duration=" + d, "-c:v", "libx264", "-preset",
                 "ultrafast", "-c:a", "aac", "-shortest", path});
}

// A short sound file.
inline bool makeSound(const std::string& path, double seconds = 1) {
  return ffmpeg(
      {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + std::to_string(seconds), path});
}

}  // namespace fz::test
