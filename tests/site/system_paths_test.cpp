/*
 * Checks the system paths granted to sandboxed helpers. Every entry must already be canonical and
 * appear once, and sample entries must carry the expected access: libraries run and read, fonts
 * read, and /dev/null read and write.
 */
#include "site/system_paths.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

namespace fz {
namespace {

TEST(SystemPaths, AreResolvedExistingAndListedOnce) {
  std::vector<SystemPath> paths = systemPaths();
  std::set<std::string> seen;
  for (const SystemPath& entry : paths) {
    // canonical throws on a path that does not exist, so this one comparison requires each entry
    // both to exist and to be fully resolved.
    EXPECT_EQ(std::filesystem::canonical(entry.path).string(), entry.path);
    EXPECT_TRUE(seen.insert(entry.path).second) << entry.path << " twice";
  }
}

TEST(SystemPaths, LibrariesRunFontsAreReadDevNullIsWritten) {
  struct Case {
    std::string path;
    SystemAccess access;
  };
  // /lib is resolved before the lookup, since the list holds only resolved paths and /lib is a
  // symlink on some systems.
  const Case cases[] = {
      {std::filesystem::canonical("/lib").string(), SystemAccess::runAndRead},
      {"/usr/share/fonts", SystemAccess::read},
      {"/dev/null", SystemAccess::readWrite},
  };
  std::vector<SystemPath> paths = systemPaths();
  for (const Case& c : cases) {
    auto found = std::find_if(paths.begin(), paths.end(),
                              [&](const SystemPath& entry) { return entry.path == c.path; });
    ASSERT_NE(found, paths.end()) << c.path;
    EXPECT_EQ(found->access, c.access) << c.path;
  }
}

}  // namespace
}  // namespace fz
