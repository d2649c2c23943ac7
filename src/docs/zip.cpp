/*
 * Unpacks a zip archive into a new folder beside it. unzip opens the archive and refuses it when
 * it has too many entries, or when its declared sizes add up past a fixed budget or past twenty
 * times the archive's size. It then filters names with keepInZip and picks the destination: the
 * name of the top folder when every kept entry lies under one, else the archive's stem, with " 2",
 * " 3" and so on added when that name is taken. For each entry, makeFolders builds the entry's
 * folders without following links, and extract copies its bytes into a newly created file, drawing
 * on one budget for the whole archive. The first failing entry stops the unpacking, and the folder
 * made so far comes back with that entry's name and error.
 */
#include "docs/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace fz {

namespace fs = std::filesystem;

namespace {

// Checked against the archive's entry count before any entry is looked at.
constexpr zip_int64_t kMaxEntries = 20000;
// 200 GiB, used both for the declared total and as the running budget that extract draws down.
constexpr uint64_t kBudget = 200ull << 30;  // the most a zip may unpack to
// With the floor applied at archiveSize, a 5 MiB archive may declare up to 100 MiB, and any
// archive under 1 MiB may declare up to 20 MiB.
constexpr uint64_t kMaxRatio = 20;          // times the archive's size (at least 1 MiB)

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Keeps the empty pieces: "a//b/" gives "a", "", "b", "", and an empty name gives one empty part.
std::vector<std::string> parts(const std::string& name) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    out.push_back(name.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

struct Entry {
  zip_uint64_t index;
  std::string name;
  uint64_t size;
  bool symlink;
};

// Archives made on Unix keep st_mode in the high 16 bits of the external attributes. Entries from
// other systems, or a failed lookup, count as not a link.
bool isSymlink(zip_t* z, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(z, index, 0, &system, &attributes) != 0) return false;
  if (system != ZIP_OPSYS_UNIX) return false;
  return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// The first path part shared by every entry, when it is a folder; empty otherwise.
std::string commonTop(const std::vector<Entry>& entries) {
  std::string top;
  for (const Entry& e : entries) {
    size_t slash = e.name.find('/');
    if (slash == std::string::npos) return "";  // a plain file at the top
    std::string first = e.name.substr(0, slash);
    if (top.empty()) top = first;
    // For example, "docs/a.txt" and "docs/b/c.txt" give "docs", but adding "notes/x" gives empty.
    // With no entries the result is also empty.
    if (first != top) return "";
  }
  return top;
}

// A failed exists check counts as free. Otherwise the first free name among "wanted 2", "wanted 3"
// and so on is used.
std::string freeName(const std::string& wanted) {
  std::error_code ec;
  if (!fs::exists(wanted, ec)) return wanted;
  for (int n = 2;; ++n) {
    std::string candidate = wanted + " " + std::to_string(n);
    if (!fs::exists(candidate, ec)) return candidate;
  }
}

// Makes the folders of `relative` inside `base` (which this unpacking made), never
// following a link.
std::string makeFolders(const fs::path& base, const fs::path& relative) {
  std::error_code ec;
  fs::path built = base;
  for (const fs::path& part : relative) {
    // A trailing slash makes the path's last element empty, as with "a/b/".
    if (part.empty()) continue;
    built /= part;
    // symlink_status does not follow links, so a link to a folder is not taken as a folder. mkdir
    // then fails with EEXIST, and the check below turns that into "not a folder".
    if (fs::is_directory(fs::symlink_status(built, ec))) continue;
    if (mkdir(built.c_str(), 0755) != 0 && errno != EEXIST) return std::strerror(errno);
    if (!fs::is_directory(fs::symlink_status(built, ec))) return "not a folder";
  }
  return "";
}

// Copies one entry into a new file; the error, empty on success.
std::string extract(zip_t* z, const Entry& e, const fs::path& target, uint64_t& budget) {
  std::unique_ptr<zip_file_t, FileCloser> in(zip_fopen_index(z, e.index, 0));
  if (!in) return zip_strerror(z);
  // O_EXCL and O_NOFOLLOW refuse an existing file or link at the target, so a second entry with
  // the same name fails instead of overwriting the first.
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::strerror(errno);
  // Reading one byte past the declared size reveals a lying entry. With a declared size of 10 and
  // enough budget, the limit is 11, and an eleventh byte makes copied exceed the size below.
  const uint64_t limit = std::min(e.size, budget) + 1;
  uint64_t copied = 0;
  std::string error;
  char buf[1 << 16];
  while (copied < limit) {
    zip_int64_t want = static_cast<zip_int64_t>(std::min<uint64_t>(sizeof buf, limit - copied));
    zip_int64_t got = zip_fread(in.get(), buf, static_cast<zip_uint64_t>(want));
    if (got < 0) {
      error = zip_file_strerror(in.get());
      break;
    }
    if (got == 0) break;
    // Writes can be partial, so this loop goes on until all of got is written, retrying after
    // EINTR.
    for (zip_int64_t done = 0; done < got;) {
      ssize_t w = write(fd, buf + done, static_cast<size_t>(got - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        error = std::strerror(errno);
        break;
      }
      done += w;
    }
    if (!error.empty()) break;
    copied += static_cast<uint64_t>(got);
  }
  // A close error is reported only when nothing failed before it.
  if (close(fd) != 0 && error.empty()) error = std::strerror(errno);
  if (error.empty() && copied > e.size) error = "bigger than the zip says";
  // Whatever was written is charged to the budget, even on error, and the budget never goes below
  // zero.
  budget -= std::min(budget, copied);
  return error;
}

}  // namespace

bool keepInZip(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  for (const std::string& part : parts(name)) {
    if (part == "..") return false;
    if (part == "__MACOSX") return false;
    // A "." step starts with a dot, so it is refused along with hidden names. Empty parts, as from
    // a folder's trailing slash, pass.
    if (!part.empty() && part[0] == '.') return false;
  }
  return true;
}

Unzipped unzip(const std::string& path) {
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> z(zip_open(path.c_str(), ZIP_RDONLY, &err));
  // zip_open gives only an error code, which is turned into text through a temporary zip_error_t.
  if (!z) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return {"", text};
  }
  const zip_int64_t count = zip_get_num_entries(z.get(), 0);
  if (count > kMaxEntries) return {"", "it has over " + std::to_string(kMaxEntries) + " files"};

  std::error_code ec;
  const uint64_t archiveSize = std::max<uint64_t>(fs::file_size(path, ec), 1 << 20);
  uint64_t declared = 0;
  std::vector<Entry> kept;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // Entries that can't be stated or have no name count neither toward the declared total nor as
    // kept.
    if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !st.name) continue;
    uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    // The sum saturates at UINT64_MAX instead of wrapping, so an overflowing total always fails
    // the check below.
    declared = declared + size < declared ? UINT64_MAX : declared + size;
    // The declared total includes entries that keepInZip drops, so hidden and "__MACOSX" files
    // also count toward the limits.
    if (keepInZip(st.name))
      kept.push_back({static_cast<zip_uint64_t>(i), st.name, size,
                      isSymlink(z.get(), static_cast<zip_uint64_t>(i))});
  }
  if (declared > kBudget || declared > kMaxRatio * archiveSize)
    return {"", "it would unpack to far more than it is"};

  const std::string top = commonTop(kept);
  const fs::path archive(path);
  // For "/drops/pack.zip", entries all under "site/" unpack to "/drops/site", and any other layout
  // unpacks to "/drops/pack".
  std::string destination = top.empty() ? (archive.parent_path() / archive.stem()).string()
                                        : (archive.parent_path() / top).string();
  destination = freeName(destination);
  if (mkdir(destination.c_str(), 0755) != 0) return {"", std::strerror(errno)};

  uint64_t budget = kBudget;
  for (const Entry& e : kept) {
    // Links are neither created nor written.
    if (e.symlink) continue;
    // The shared top is cut off: "site/css/a.css" becomes "css/a.css", and the top's own entry
    // "site/" becomes empty and is skipped.
    std::string rest = top.empty() ? e.name : e.name.substr(top.size());
    if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    if (rest.empty()) continue;
    fs::path relative(rest);
    // A trailing slash marks a folder entry, for which only the folders are made.
    bool folder = rest.back() == '/';
    std::string error = makeFolders(destination, folder ? relative : relative.parent_path());
    fs::path target = fs::path(destination) / relative;
    if (error.empty() && !folder) error = extract(z.get(), e, target, budget);
    if (!error.empty()) return {destination, e.name + ": " + error};
  }
  return {destination, ""};
}

}  // namespace fz
