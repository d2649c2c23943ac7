#include "store/set_aside.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace fz {
namespace {

// Renames without ever replacing what is there; 0, or the error number.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

}  // namespace

SetAside setAside(const std::string& path, const std::tm& at) {
  constexpr std::string_view kSuffix = ".sqlite";
  std::string stem = path;
  if (stem.size() >= kSuffix.size() &&
      stem.compare(stem.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    stem.resize(stem.size() - kSuffix.size());
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H.%M", &at);
  stem += std::string(" (locked ") + when + ")";
  for (int n = 1; n < 1000; ++n) {
    std::string target = stem + (n == 1 ? "" : " " + std::to_string(n)) + std::string(kSuffix);
    int error = renameNoReplace(path, target);
    if (error == EEXIST) continue;
    if (error != 0) return {"", std::strerror(error)};
    // The journal belongs to the file: without it, a half-written change would be lost.
    int journal = renameNoReplace(path + "-journal", target + "-journal");
    if (journal != 0 && journal != ENOENT) return {target, std::strerror(journal)};
    return {target, ""};
  }
  return {"", "no free name to set the party aside"};
}

}  // namespace fz
