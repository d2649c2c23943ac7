// What an erase deletes: every folder in which Fizzmoot keeps something of its own.
#pragma once

#include <string>
#include <vector>

namespace fz {

struct AppPaths;

// In this order: the data folder (the party file, its pictures, set-aside parties, the
// window's place), the older data folder, that folder's copied sibling, and the cache
// folder when it is known.
std::vector<std::string> erasable(const AppPaths& paths);

// Removes each path with everything inside; links are removed, never followed. The text
// of the last removal that failed, or empty.
std::string removeAll(const std::vector<std::string>& paths);

}  // namespace fz
