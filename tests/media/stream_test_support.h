// Shared pieces of the encoder command tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/stream_command.h"
#include "media/temp_file.h"

namespace fz::test {

inline const Encoding kEncoding{"rtsp://127.0.0.1:8554/live", "2500k", "veryfast"};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The arguments with the encoding tail of kEncoding after them.
inline std::vector<std::string> withTail(std::vector<std::string> args) {
  std::vector<std::string> tail = encodingArgs(kEncoding);
  args.insert(args.end(), tail.begin(), tail.end());
  return args;
}

// Removes a command's temporary files when the test ends, as the Player does.
class RemovesTempFiles {
 public:
  explicit RemovesTempFiles(const StreamCommand& command) : files_(command.tempFiles) {}
  ~RemovesTempFiles() { removeTempFiles(files_); }
  RemovesTempFiles(const RemovesTempFiles&) = delete;
  RemovesTempFiles& operator=(const RemovesTempFiles&) = delete;

 private:
  std::vector<std::string> files_;
};

}  // namespace fz::test
