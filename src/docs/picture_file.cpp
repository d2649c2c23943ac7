/*
 * Loads a picture named by a converted document from its work folder. resolvePicture turns away
 * absolute targets, ".." steps, ":" and "\". It then opens the file with openat2, reads it only if
 * it is a regular file within the size limit, sniffs its type and hands the bytes to the offer.
 */
#include "docs/picture_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "store/sniff.h"

namespace fz {
namespace {

// Only a whole step counts: "a/../b" has one, "a..b" does not.
bool hasDotDotStep(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    std::string_view step = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (step == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

// Opens `relative` beneath the folder, following no link on the way.
int openBeneath(const std::string& folder, const std::string& relative) {
  int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW;
  // The kernel refuses any resolution that leaves dir or meets a symbolic or magic link, and fd is
  // then -1. dir is needed only for this call.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  int fd = static_cast<int>(::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how));
  ::close(dir);
  return fd;
}

std::optional<std::string> readSmallFile(int fd) {
  struct stat info {};
  // The size is checked before reading, and again while reading in 64 KiB chunks.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<uint64_t>(info.st_size) > kMaxPictureFileBytes)
    return std::nullopt;
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > kMaxPictureFileBytes) return std::nullopt;  // it grew meanwhile
  }
  return bytes;
}

}  // namespace

std::optional<apps::Picture> resolvePicture(const std::string& folder, std::string target,
                                            const PictureOffer& offer) {
  if (target.starts_with("./")) target.erase(0, 2);
  if (target.empty() || target.starts_with("/") || hasDotDotStep(target) ||
      target.find(':') != std::string::npos || target.find('\\') != std::string::npos)
    return std::nullopt;
  int fd = openBeneath(folder, target);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes = readSmallFile(fd);
  ::close(fd);
  if (!bytes) return std::nullopt;
  std::string_view mime = sniffImage(*bytes);
  if (mime.empty() || !offer) return std::nullopt;
  return offer(*bytes, mime);
}

}  // namespace fz
