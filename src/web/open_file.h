// An open document file that answers read at any offset (pread), so that any number of
// answers can read one descriptor at once. The descriptor closes with the last holder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace fz {

class OpenFile {
 public:
  // Takes the descriptor over.
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // What the file is now: a regular file's size and modification time (seconds since 1970).
  struct Facts {
    uint64_t size = 0;
    time_t modified = 0;
  };
  // Nothing when the file is no longer a regular file, or cannot be looked at.
  bool facts(Facts& out) const;

  // Up to `length` bytes at `offset`; fewer at the end of the file, -1 on failure.
  ssize_t readAt(char* into, size_t length, uint64_t offset) const;

  int fd() const { return fd_; }

 private:
  int fd_;
};

// Opens a regular file for reading without waiting on it (a FIFO or a device is refused, and
// its open never blocks); nothing, with the reason in `error`, otherwise.
std::shared_ptr<OpenFile> openRegularFile(const std::string& path, std::string& error);

}  // namespace fz
