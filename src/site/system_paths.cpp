/*
 * Lists the system files and folders every boxed program may reach, each with its access, keeping
 * only those that exist on this machine, under their resolved names and without duplicates.
 */
#include "site/system_paths.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace fz {
namespace {

struct Entry {
  const char* path;
  SystemAccess access;
};

// Order matters: when two entries resolve to the same place, the first entry's access is the one
// kept.
constexpr Entry kSystemEntries[] = {
    // Libraries, run by the loader.
    {"/lib", SystemAccess::runAndRead},
    {"/lib64", SystemAccess::runAndRead},
    {"/usr/lib", SystemAccess::runAndRead},
    {"/usr/lib64", SystemAccess::runAndRead},
    {"/usr/lib32", SystemAccess::runAndRead},
    {"/usr/local/lib", SystemAccess::runAndRead},
    {"/etc/ld.so.cache", SystemAccess::read},
    {"/etc/ld.so.preload", SystemAccess::read},
    // Fonts and their configuration, for subtitles burned into the picture.
    {"/usr/share/fonts", SystemAccess::read},
    {"/usr/local/share/fonts", SystemAccess::read},
    {"/usr/share/fontconfig", SystemAccess::read},
    {"/etc/fonts", SystemAccess::read},
    {"/var/cache/fontconfig", SystemAccess::read},
    // Devices any program may expect.
    {"/dev/null", SystemAccess::readWrite},
    {"/dev/zero", SystemAccess::read},
    {"/dev/random", SystemAccess::read},
    {"/dev/urandom", SystemAccess::read},
    {"/etc/localtime", SystemAccess::read},
};

}  // namespace

std::vector<SystemPath> systemPaths() {
  std::vector<SystemPath> found;
  std::set<std::string> seen;
  for (const Entry& entry : kSystemEntries) {
    std::error_code ec;
    // canonical fails for a missing path, so absent entries are skipped; it also follows symbolic
    // links, so where /lib links to /usr/lib both entries become /usr/lib and the later one is
    // dropped by the seen set.
    std::filesystem::path resolved = std::filesystem::canonical(entry.path, ec);
    if (ec || !seen.insert(resolved.string()).second) continue;
    found.push_back({resolved.string(), entry.access});
  }
  return found;
}

}  // namespace fz
