// Turning dropped and opened files, folders and zips into queue entries.
#include <algorithm>
#include <filesystem>

#include "app/app.h"
#include "docs/pdf.h"
#include "docs/zip.h"
#include "media/database.h"
#include "media/format.h"
#include "media/kinds.h"
#include "media/probe.h"

namespace fz {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Casts each byte to unsigned char before tolower, so bytes above 127 are not passed in as
// negative values.
std::string lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Every shareable file under the folder, skipping hidden names, sorted by lower-cased
// path. Links to folders are not followed, so a folder that loops through links ends.
std::vector<std::string> App::walkFolder(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  // Errors opening or advancing set ec and end the walk without throwing; files found so far are
  // kept.
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError)) continue;
    // An entry whose type can't be read is skipped.
    if (typeError) continue;
    const std::string path = it->path().string();
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || !shareable(path)) continue;
    found.push_back(path);
  }
  // Comparing lower-cased copies puts "a.mp4" before "B.mp4"; lower runs on every comparison.
  std::sort(found.begin(), found.end(),
            [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
  return found;
}

// Builds an item according to the file's kind: PDFs get their page count, text is queued as is,
// databases are checked, and anything else is probed as media. The only case that returns nothing
// is a database that isn't SQLite.
std::optional<Item> App::fileItem(const std::string& path) {
  const std::string name = baseName(path);
  const std::string kind = kindOf(path);
  if (kind == "pdf") {
    int pages = pdfPages(path);
    Item item;
    item.Path = path;
    item.Kind = "pdf";
    item.Pages = pages;
    item.Page = 1;
    // A page count of 0 still queues the PDF, but with a note.
    if (pages == 0) item.Note = "can't open it";
    log("Queued " + name + " (" + std::to_string(pages) + " pages)");
    return item;
  }
  if (kind == "text") {
    log("Queued " + name);
    Item item;
    item.Path = path;
    item.Kind = "text";
    return item;
  }
  if (kind == "db") {
    DatabaseCheck check = sqliteSize(path);
    // Only this complaint skips the file; any other complaint becomes the item's Note and the file
    // is still queued.
    if (check.complaint == "not a SQLite database") {
      log("Not a SQLite database, skipped: " + name);
      return std::nullopt;
    }
    log("Queued " + name + " (" + formatBytes(check.size) + ")");
    Item item;
    item.Path = path;
    item.Kind = "db";
    item.Size = check.size;
    item.Note = check.complaint;
    return item;
  }
  Probe p = probe(path);
  Item item;
  item.Path = path;
  item.Kind = "video";
  item.Duration = p.Duration;
  // Audio streams with no video make it audio; a file with neither stays video.
  if (!p.Audio.empty() && p.Video.empty()) item.Kind = "audio";
  if (!p.Error.empty()) {
    item.Note = p.Error;
    log(name + ": " + p.Error);
  }
  std::vector<Track> tracks = findTracks(path, {});
  SubsSettings subs;
  // When there are text tracks, they are shown to viewers by default.
  if (std::any_of(tracks.begin(), tracks.end(), [](const Track& t) { return t.Text; }))
    subs.Mode = "viewers";
  item.Subtitles = std::move(tracks);
  item.Subs = std::move(subs);
  log("Queued " + name + " (" + formatTime(p.Duration) + ")");
  return item;
}

// Expands folders and zips and builds every item here, and only then hands the finished items to
// doJob.
void App::addPaths(const std::vector<std::string>& paths, int64_t dropRow, int64_t insertAt) {
  // Does nothing while the party is locked.
  if (wait([this] { return locked_; })) return;
  std::vector<std::string> adding, subtitles;
  for (const std::string& path : paths) {
    const std::string name = baseName(path);
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    const bool statusRead = !ec;
    // Checks run in order: folder, zip, shareable file, subtitle file, playable file. Subtitle
    // files are collected for attaching rather than queued.
    if (statusRead && fs::is_directory(st)) {
      std::vector<std::string> found = walkFolder(path);
      adding.insert(adding.end(), found.begin(), found.end());
    } else if (statusRead && ext(path) == ".zip") {
      Unzipped z = unzip(path);
      // An unpack can report an error and still return a folder, which is then walked.
      if (!z.error.empty()) log("Couldn't unpack " + name + ": " + z.error);
      if (!z.folder.empty()) {
        log("Unpacked " + name + " into " + z.folder);
        std::vector<std::string> found = walkFolder(z.folder);
        adding.insert(adding.end(), found.begin(), found.end());
      }
    } else if (shareable(path)) {
      adding.push_back(path);
    } else if (isSubtitleFile(path)) {
      subtitles.push_back(path);
    } else if (statusRead && playable(path)) {
      adding.push_back(path);
    } else {
      log("Not a video, sound, document, database or zip file, skipped: " + name);
    }
  }
  std::vector<Item> items;
  for (const std::string& path : adding)
    if (std::optional<Item> item = fileItem(path)) items.push_back(std::move(*item));
  doJob([this, items = std::move(items), subtitles = std::move(subtitles), dropRow,
         insertAt]() mutable {
    addedPaths(std::move(items), std::move(subtitles), dropRow, insertAt);
  });
}

void App::addedPaths(std::vector<Item> items, std::vector<std::string> subtitles, int64_t dropRow,
                     int64_t insertAt) {
  // Each subtitle goes to the row it was dropped on, or to the selected row when dropRow is
  // negative.
  for (const std::string& file : subtitles)
    attachSubtitles(dropRow >= 0 ? dropRow : selected_, file);
  if (items.empty()) return;
  const int64_t length = static_cast<int64_t>(cfg_.Queue.size());
  // An insertAt below 0 or past the end appends; -1 always appends.
  const int64_t at = insertAt < 0 || insertAt > length ? length : insertAt;
  const int64_t count = static_cast<int64_t>(items.size());
  editQueue(
      [&items, at](std::vector<Item> queue) {
        queue.insert(queue.begin() + at, std::make_move_iterator(items.begin()),
                     std::make_move_iterator(items.end()));
        return queue;
      },
      0);
  // Indices at or after the insert point shift by the count: with a selection of 2, inserting 3
  // items at 1 makes it 5.
  if (selected_ >= at) selected_ += count;
  if (restoreSel_ >= at) restoreSel_ += count;
  if (!hostRunning()) hostStart();
}

void App::AddPaths(std::vector<std::string> paths, int64_t dropRow, int64_t insertAt) {
  go([this, paths = std::move(paths), dropRow, insertAt] { addPaths(paths, dropRow, insertAt); });
}

// Batches files opened in quick succession. The first call schedules one addPaths 300 ms later,
// and later calls only append to opening_. The batch is swapped out under openMu_ together with
// clearing openSoon_, so the next call starts a new batch. Without timers_, the batch is added at
// once.
void App::openFile(const std::string& path) {
  std::lock_guard lock(openMu_);
  opening_.push_back(path);
  if (openSoon_) return;
  openSoon_ = true;
  auto fire = [this] {
    go([this] {
      std::vector<std::string> batch;
      {
        std::lock_guard lock(openMu_);
        batch.swap(opening_);
        openSoon_ = false;
      }
      addPaths(batch, -1, -1);
    });
  };
  if (timers_) {
    timers_->after(300ms, fire);
  } else {
    fire();
  }
}

}  // namespace fz
