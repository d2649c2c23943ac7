#include "tools/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "site/box.h"
#include "web/document.h"

namespace fz {
namespace {

namespace fs = std::filesystem;

// A database grown past this since it was queued is not shared.
constexpr uint64_t kLargestDatabase = 512ull << 20;

std::string lastElement(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies the whole of `from` into a new file at `to`, in the kernel where it can.
std::string copyInto(int from, const std::string& to, uint64_t size) {
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return std::strerror(errno);
  loff_t in = 0;
  std::string error;
  while (static_cast<uint64_t>(in) < size) {
    ssize_t n = ::copy_file_range(from, &in, out, nullptr, size - static_cast<uint64_t>(in), 0);
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      // No copy in the kernel between these: read and write.
      char buffer[1 << 16];
      ssize_t got = ::pread(from, buffer, sizeof buffer, in);
      if (got > 0 && ::write(out, buffer, static_cast<size_t>(got)) == got) {
        in += got;
        continue;
      }
      n = got == 0 ? 0 : -1;
    }
    if (n < 0) {
      error = std::strerror(errno);
      break;
    }
    if (n == 0) break;  // it became shorter meanwhile
  }
  if (::close(out) != 0 && error.empty()) error = std::strerror(errno);
  return error;
}

}  // namespace

std::string dataName(const std::string& path) {
  std::string name = lastElement(path);
  for (char& c : name)
    if (c == '?' || c == '#' || c == '%') c = '_';
  return name;
}

std::shared_ptr<DataFolder> DataFolder::make(const std::string& tmp, const Document& doc,
                                             std::string& error) {
  std::shared_ptr<DataFolder> folder(new DataFolder());
  folder->path_ = (fs::path(tmp) / ("data-" + doc.Token)).string();
  std::error_code ec;
  fs::remove_all(folder->path_, ec);  // a folder left by an earlier start of this showing
  if (::mkdir(folder->path_.c_str(), 0700) != 0) {
    error = std::strerror(errno);
    folder->path_.clear();
    return nullptr;
  }
  folder->database_ = folder->path_ + "/" + dataName(doc.Path);
  if (doc.file) {
    OpenFile::Facts facts;
    if (!doc.file->facts(facts)) {
      error = "not a regular file";
      return nullptr;
    }
    if (facts.size > kLargestDatabase) {
      error = "too big to share";
      return nullptr;
    }
    // Landlock refuses reopening the handed file through /proc/self/fd: Datasette gets a copy.
    error = copyInto(doc.file->fd(), folder->database_, facts.size);
    if (!error.empty()) return nullptr;  // the folder goes with what was copied so far
    return folder;
  }
  struct stat info {};
  if (::stat(doc.Path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "can't open it";
    return nullptr;
  }
  if (static_cast<uint64_t>(info.st_size) > kLargestDatabase) {
    error = "too big to share";
    return nullptr;
  }
  folder->linked_ = realPath(doc.Path);
  if (::symlink(folder->linked_.c_str(), folder->database_.c_str()) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return folder;
}

DataFolder::~DataFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

}  // namespace fz
