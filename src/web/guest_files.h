// The guest files: viewer.html, the assets, the activity scripts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fz {

// Reads the guest files from a folder on disk when that folder holds "viewer.html", else from
// the copy built into the program (embedded names "host_web/" + relative path).
class GuestFiles {
 public:
  // `folder` may be empty: then only the built-in copy is used.
  explicit GuestFiles(std::string folder);

  // The content of a file by its path relative to the guest files ("assets/host.js");
  // nothing when it does not exist. Relative paths with "." or ".." segments are refused.
  std::optional<std::string> read(std::string_view relativePath) const;

  // The folder in use, or empty when the built-in copy serves.
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

// "<executable folder>/../share/fizzmoot/host_web", the installed guest files.
std::string installedGuestFolder();

}  // namespace fz
