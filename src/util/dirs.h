// The user's folders, as the freedesktop base-directory rules name them.
#pragma once

#include <string>

namespace fz {

// $XDG_CONFIG_HOME, else ~/.config; empty when neither is known.
std::string configHome();

// $XDG_CACHE_HOME, else ~/.cache; empty when neither is known.
std::string cacheHome();

// The application's data folder: the configuration folder + "/Fizzmoot".
std::string dataDir();

}  // namespace fz
