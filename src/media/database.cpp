#include "media/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fz {
namespace {

// Databases larger than this are not shared with guests.
constexpr int64_t kMaxSharedDatabase = 512 * 1024 * 1024;

constexpr char kSqliteMagic[16] = "SQLite format 3";  // with its closing zero byte

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

bool readFully(int fd, char* into, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, into + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

DatabaseCheck sqliteSize(const std::string& path) {
  // Non-blocking, so that a named pipe dressed up as a database can't hold us up.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.fd() < 0) return {0, "can't open it"};

  char header[16];
  if (!readFully(file.fd(), header, sizeof header) ||
      std::memcmp(header, kSqliteMagic, sizeof header) != 0) {
    return {0, "not a SQLite database"};
  }

  struct stat info {};
  if (::fstat(file.fd(), &info) != 0) return {0, "can't open it"};
  int64_t size = info.st_size;
  if (size > kMaxSharedDatabase) return {size, "too big to share"};
  return {size, ""};
}

}  // namespace fz
