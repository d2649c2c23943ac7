/*
 * Converts an uploaded document to the office viewer's text by running pandoc on it. readDocument
 * first checks that the name maps to an input format and that pandoc is ready and lists that
 * reader. It then writes the bytes into a fresh private work folder and runs pandoc there to
 * produce Markdown with extracted media. Finally it hands that Markdown to zarnOf, with a resolver
 * limited to the same folder. Every failure returns an empty text with a reason that names the
 * file.
 */
#include "docs/read_document.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "docs/office_text.h"
#include "media/kinds.h"
#include "tools/wasm.h"
#include "util/utf8.h"

namespace fz {
namespace {

namespace fs = std::filesystem;

// pandoc's error output past this is dropped: only its first lines are ever shown.
constexpr size_t kErrorOutputKept = 64 * 1024;

// A fresh work folder, removed with everything in it when this goes.
class WorkFolder {
 public:
  // mkdtemp replaces the Xs in place. When it fails, path_ stays empty, which the caller checks,
  // and the destructor removes nothing.
  explicit WorkFolder(const std::string& tmp) {
    std::string pattern =
        (fs::path(tmp.empty() ? fs::temp_directory_path().string() : tmp) / "fizzmoot-read-XXXXXX")
            .string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool writePrivate(const std::string& path, const std::string& bytes) {
  // O_EXCL fails rather than reuse an existing file, and 0600 leaves the file to its owner alone.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // A write that fails or returns 0 stops the loop; the short count then makes the result false
  // even if close succeeds.
  return ::close(fd) == 0 && done == bytes.size();
}

std::string baseNameOf(const std::string& name) {
  size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string firstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Each line is trimmed and must equal the item exactly, so a reader name is never matched by a
// prefix.
bool listed(const std::string& lines, const std::string& item) {
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);)
    if (trimSpace(line) == item) return true;
  return false;
}

}  // namespace

std::vector<std::string> pandocArguments(const std::string& extension, const std::string& format) {
  return {"in" + extension,        "-f", format,   "-t",       "gfm-raw_html", "-s", "--wrap=none",
          "--extract-media=media", "-o", "out.md", "--sandbox"};
}

// A timeout message is returned as it is. Otherwise the result is the first non-empty error line
// that is not a pandoc warning, or the run error when there is none.
std::string pandocReason(const std::string& runError, const std::string& errorOutput) {
  if (runError.starts_with("it took longer than")) return runError;
  std::istringstream in(errorOutput);
  for (std::string line; std::getline(in, line);) {
    std::string text = trimSpace(line);
    if (text.empty() || text.starts_with("[WARNING]")) continue;
    return text;
  }
  return runError;
}

ReadResult readDocument(std::chrono::milliseconds limit, const std::string& name,
                        const std::string& bytes, const std::string& viewer,
                        const ReadingTools& tools) {
  const std::string extension = ext(name);
  const std::string format = textFormat(name);
  if (format.empty()) return {"", "can't read " + extension + " files"};
  if (!tools.pandoc || !tools.pandoc->ok()) return {"", kNoPandoc};
  const std::string base = baseNameOf(name);
  ToolFacts facts = tools.pandoc->facts();
  if (!facts.error.empty()) return {"", "couldn't read " + base + ": " + facts.error};
  // An older pandoc lacks some readers: say so at once rather than let it fail on the file.
  if (facts.answers.size() >= 2 && !listed(facts.answers[1], format))
    return {"", "couldn't read " + base + ": " + firstLine(facts.answers[0]) + " here has no " +
                    format + " reader"};

  WorkFolder work(tools.tmp);
  if (work.path().empty()) return {"", "couldn't read " + base + ": no work folder"};
  if (!writePrivate(work.path() + "/in" + extension, bytes))
    return {"", "couldn't read " + base + ": the work folder is full"};
  std::string errors;
  // pandoc sees only the work folder, with HOME pointing there and a UTF-8 locale; its error
  // output is gathered in errors.
  std::string runError = tools.pandoc->runWith(
      limit, Mounts{work.path(), {}}, {"HOME=" + work.path(), "LC_ALL=C.UTF-8"},
      ToolStreams{std::nullopt, nullptr, &errors}, pandocArguments(extension, format));
  if (!runError.empty()) {
    if (errors.size() > kErrorOutputKept) errors.resize(kErrorOutputKept);
    return {"", "couldn't read " + base + ": " + pandocReason(runError, errors)};
  }
  std::ifstream out(work.path() + "/out.md", std::ios::binary);
  if (!out) return {"", "couldn't read " + base + ": pandoc wrote nothing"};
  std::stringstream markdown;
  markdown << out.rdbuf();
  const std::string folder = work.path();
  PictureResolver resolve = [&folder, &tools](const std::string& target) {
    return resolvePicture(folder, target, tools.offer);
  };
  // The resolver holds folder and tools by reference, so it is used only inside this call. zarnOf
  // reads the pictures before work is destroyed and the folder removed.
  return {zarnOf(markdown.str(), viewer, resolve), ""};
}

}  // namespace fz
