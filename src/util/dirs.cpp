/*
 * Resolves the user's configuration and cache folders from the XDG variables, falling back to
 * folders under the home directory, which comes from HOME or else the password database.
 */
#include "util/dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace fz {
namespace {

std::string home() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

// An XDG variable counts only when it holds an absolute path.
std::string xdg(const char* variable, const char* fallback) {
  if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
  std::string h = home();
  return h.empty() ? "" : h + "/" + fallback;
}

}  // namespace

std::string configHome() {
  return xdg("XDG_CONFIG_HOME", ".config");
}

std::string cacheHome() {
  return xdg("XDG_CACHE_HOME", ".cache");
}

std::string dataDir() {
  std::string base = configHome();
  // With no known home, the result is the bare relative name, resolved against the working folder.
  return base.empty() ? "Fizzmoot" : base + "/Fizzmoot";
}

}  // namespace fz
