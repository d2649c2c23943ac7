/*
 * Keeps the URIs that GLib can turn into file names and whose host is absent or "localhost", and
 * frees both GLib strings for every URI.
 */
#include "app/shell/gtk/drop_paths.h"

#include <glib.h>

namespace fz {

std::vector<std::string> localPathsOf(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const std::string& uri : uris) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    bool local = path && (!host || g_strcmp0(host, "localhost") == 0);
    if (local) paths.emplace_back(path);
    g_free(path);
    g_free(host);
  }
  return paths;
}

}  // namespace fz
