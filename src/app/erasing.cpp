/*
 * Lists the folders the application keeps and removes them. erasable takes the party's parent
 * folder, the old folder with its copied twin, and the cache. removeAll deletes each path, carries
 * on past failures, and returns a sentence for the last failure or "" when all succeed.
 */
#include "app/erasing.h"

#include <cctype>
#include <filesystem>

#include "app/app.h"

namespace fz {

namespace fs = std::filesystem;

std::vector<std::string> erasable(const AppPaths& paths) {
  // An unknown folder is left out rather than taken as a name relative to wherever we run.
  std::vector<std::string> out;
  if (!paths.party.empty()) out.push_back(fs::path(paths.party).parent_path().string());
  if (!paths.oldFolder.empty()) {
    out.push_back(paths.oldFolder);
    out.push_back(paths.oldFolder + " (copied into Fizzmoot)");
  }
  if (!paths.cache.empty()) out.push_back(paths.cache);
  return out;
}

std::string removeAll(const std::vector<std::string>& paths) {
  std::string failed;
  for (const std::string& path : paths) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (!ec) continue;
    std::string why = ec.message();
    // The first letter is lower-cased so the reason reads naturally after the colon.
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    // A later failure overwrites an earlier one.
    failed = "couldn't remove " + fs::path(path).filename().string() + ": " + why;
  }
  return failed;
}

}  // namespace fz
