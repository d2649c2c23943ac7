/*
 * Wraps a read-only descriptor that is kept only when it names a regular file; reads go through
 * pread at explicit offsets, so holders share no file position, and the descriptor closes when the
 * last shared_ptr is gone.
 */
#include "web/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fz {

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool OpenFile::facts(Facts& out) const {
  struct stat info {};
  // A negative descriptor, a failed fstat or any non-regular file type gives false and leaves out
  // untouched.
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  out.size = static_cast<uint64_t>(info.st_size);
  out.modified = info.st_mtim.tv_sec;
  return true;
}

ssize_t OpenFile::readAt(char* into, size_t length, uint64_t offset) const {
  for (;;) {
    ssize_t n = ::pread(fd_, into, length, static_cast<off_t>(offset));
    // Only an interrupted read is retried; a short read, zero at end of file, or -1 for any other
    // error is returned as is.
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::shared_ptr<OpenFile> openRegularFile(const std::string& path, std::string& error) {
  if (path.empty()) {
    error = "no file";
    return nullptr;
  }
  // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer; the type
  // check only comes after the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  auto file = std::make_shared<OpenFile>(fd);
  OpenFile::Facts facts;
  // On this early return the OpenFile's destructor closes the descriptor.
  if (!file->facts(facts)) {
    error = "not a regular file";
    return nullptr;
  }
  return file;
}

}  // namespace fz
