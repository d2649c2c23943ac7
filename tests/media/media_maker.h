// Small media files made with the real ffmpeg for the tests that run it.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "media/tools.h"
#include "support/unboxed.h"
#include "temp_folder.h"
#include "util/process.h"

namespace fz::test {

// Runs ffmpeg quietly with the arguments; fails the test when it does not succeed.
inline void makeMedia(std::vector<std::string> args) {
  std::string ffmpeg = findTool("ffmpeg");
  ASSERT_FALSE(ffmpeg.empty()) << "ffmpeg is needed (sudo apt install ffmpeg)";
  args.insert(args.begin(), {ffmpeg, "-v", "error", "-nostdin", "-y"});
  Collected made = runCollected(args, std::chrono::seconds(60));
  ASSERT_EQ(made.error, "");
  ASSERT_TRUE(made.status.success()) << made.output;
}

// A movie with picture and sound: 2 s of test pattern and a tone.
inline void makeMovie(const std::string& path, double seconds = 2, bool sound = true) {
  std::vector<std::string> args = {"-f", "lavfi", "-i",
                                   "testsrc2=s=160x120:r=10:d=" + std::to_string(seconds)};
  if (sound) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=f=440:d=" + std::to_string(seconds)});
  }
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast"});
  if (sound) args.insert(args.end(), {"-c:a", "aac", "-shortest"});
  args.push_back(path);
  makeMedia(args);
}

// While it lives, "ffmpeg" on PATH is a stand-in that prints a given description, for
// inputs the tests can't make (Blu-ray subtitles, lengths ffmpeg doesn't know). It runs
// unboxed: its box would refuse it the description and cat.
class FakeFfmpeg {
 public:
  explicit FakeFfmpeg(const std::string& description) {
    saved_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::string text = folder_.write("description.txt", description);
    std::string program =
        folder_.write("ffmpeg", "#!/bin/sh\n/bin/cat '" + text + "' >&2\nexit 1\n");
    ::chmod(program.c_str(), 0755);
    ::setenv("PATH", folder_.path().c_str(), 1);
  }
  ~FakeFfmpeg() { ::setenv("PATH", saved_.c_str(), 1); }
  FakeFfmpeg(const FakeFfmpeg&) = delete;
  FakeFfmpeg& operator=(const FakeFfmpeg&) = delete;

 private:
  test::Unboxed unboxed_;
  TempFolder folder_;
  std::string saved_;
};

}  // namespace fz::test
