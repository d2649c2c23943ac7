// Writes zip archives for tests.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <string>
#include <vector>

namespace fz::test {

// One entry for makeZip; for a folder only the name is used, and for a symlink the content is
// stored as the entry's data.
struct ZipEntry {
  std::string name;  // a name ending in "/" is a folder
  std::string content;
  bool symlink = false;
};

inline std::string makeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  // An empty string means the archive could not be opened or created.
  if (!z) return "";
  for (const ZipEntry& e : entries) {
    if (!e.name.empty() && e.name.back() == '/') {
      zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // The last argument 0 leaves the bytes owned by the caller, and libzip reads them at
    // zip_close, so entries must stay alive until then.
    zip_source_t* src = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
    zip_int64_t index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    // The Unix file type and mode sit in the upper 16 bits of the external attributes, so S_IFLNK
    // with 0777 shifted left by 16 marks the entry as a symbolic link.
    if (e.symlink)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       (S_IFLNK | 0777u) << 16);
  }
  zip_close(z);
  return path;
}

}  // namespace fz::test
