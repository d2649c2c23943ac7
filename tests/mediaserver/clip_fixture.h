// Makes small test clips with ffmpeg's lavfi sources, encoded like the standby clip.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fz::mediaserver::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fz-media-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::filesystem::path path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// An MP4 with H.264 (main, no B-frames, a key frame each second) and stereo Opus.
inline std::string makeClip(const TempDir& dir, const std::string& name, int seconds,
                            const std::string& size = "320x180") {
  std::string file = (dir.path() / name).string();
  std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=s=" + size +
                        ":r=30:d=" + std::to_string(seconds) +
                        " -f lavfi -i sine=r=48000:d=" + std::to_string(seconds) +
                        " -c:v libx264 -profile:v main -pix_fmt yuv420p -bf 0 -g 30 "
                        "-c:a libopus -b:a 64k -ac 2 -ar 48000 '" +
                        file + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "ffmpeg failed: " << command;
  return file;
}

}  // namespace fz::mediaserver::testing
