// The preferences and the settings text, as the window page reads and changes them.
#include <fmt/format.h>
#include <cmath>

#include "app/app.h"
#include "media/format.h"
#include "media/kinds.h"

namespace fz {

namespace {

// A fixed status, with version "dev" and an explanatory sentence; no update check happens here.
UpdateStatus updateStatus() {
  UpdateStatus u;
  u.Version = "dev";
  u.Text = "A development build doesn't update.";
  return u;
}

}  // namespace

Prefs App::GetPrefs() {
  // Every read of cfg_, party_, phase_ and current_ happens inside the closure given to wait, and
  // its result becomes p.
  Prefs p = wait([this] {
    Prefs p;
    p.Countdown = cfg_.Countdown;
    p.Skip = cfg_.Skip;
    // Bitrate is stored as text, and kbps turns it into a whole kbit/s figure: "3M" gives 3000 and
    // "2500k" gives 2500.
    p.Bitrate = kbps(cfg_.Bitrate);
    p.Preset = cfg_.Preset;
    p.OpenRouterPorts = cfg_.OpenRouterPorts;
    // MaxViewers is a double, so it is clamped to ±1e9 before truncating; that keeps the int cast
    // in range. For example, 12.7 gives 12 and -2.5 gives -2.
    p.MaxViewers = static_cast<int>(std::trunc(std::clamp<double>(cfg_.MaxViewers, -1e9, 1e9)));
    p.CacheGB = cfg_.CacheGB;
    p.Sealed = party_ && party_->sealed();
    p.CheckUpdates = cfg_.CheckUpdates;
    p.InstallUpdates = cfg_.InstallUpdates;
    p.Notify = cfg_.Notify;
    p.Update = updateStatus();
    // The sound offset is offered only while a video plays in the movie phase; otherwise SoundFor
    // and Sound keep their defaults.
    if (phase_ == "movie" && current_ && current_->kind() == "video") {
      p.SoundFor = displayTitle(current_->Path);
      p.Sound = current_->Sound;
    }
    return p;
  });
  // The cache text: empty while nothing is downloaded (downloads come in a later build).
  p.Cache.clear();
  return p;
}

std::string App::SetPrefs(const Prefs& p) {
  // checkPrefs runs before wait, so a refused Prefs returns its sentence without touching cfg_.
  if (std::string problem = checkPrefs(p); !problem.empty()) return problem;
  return wait([this, p]() -> std::string {
    if (locked_) return "The party is sealed: open it first";
    cfg_.Skip = p.Skip;
    cfg_.Countdown = p.Countdown;
    // The bit rate is written back in the "<n>k" form that kbps reads, so 4000 is stored as
    // "4000k".
    cfg_.Bitrate = std::to_string(p.Bitrate) + "k";
    cfg_.Preset = p.Preset;
    cfg_.OpenRouterPorts = p.OpenRouterPorts;
    cfg_.CacheGB = p.CacheGB;
    cfg_.MaxViewers = p.MaxViewers;
    cfg_.CheckUpdates = p.CheckUpdates;
    cfg_.InstallUpdates = p.InstallUpdates;
    cfg_.Notify = p.Notify;
    save();
    return "";
  });
}

std::string App::SetSound(double seconds) {
  // Written as a negated range test, this also refuses NaN, because every comparison with NaN is
  // false.
  if (!(seconds >= -3 && seconds <= 3))
    return fmt::format("The sound moves at most {} seconds either way", 3);
  return wait([this, seconds]() -> std::string {
    if (locked_) return "The party is sealed: open it first";
    if (!current_ || state() != "movie" || current_->kind() != "video")
      return "Play a movie to move its sound";
    // The shift is rounded to hundredths: 1.234 becomes 123.4, then 123, then 1.23.
    const double shift = std::round(seconds * 100) / 100;
    // An unchanged value saves, logs and seeks nothing, and still returns "".
    if (shift != current_->Sound) {
      current_->Sound = shift;
      // Queue entries with the same id take the new shift too, so the saved queue keeps it.
      for (Item& item : cfg_.Queue)
        if (item.id == current_->id) item.Sound = shift;
      save();
      const std::string title = displayTitle(current_->Path);
      if (shift > 0) {
        log(fmt::format("The sound of {} is {:.2f} seconds later.", title, shift));
      } else if (shift < 0) {
        log(fmt::format("The sound of {} is {:.2f} seconds earlier.", title, -shift));
      } else {
        log("The sound of " + title + " is as the file has it.");
      }
      // Seeks to the point playback has reached, so playing resumes from the same place after the
      // change.
      seek(playedTo());
    }
    return "";
  });
}

std::string App::SettingsText() {
  // Indented by 2 and non-ASCII kept as is; invalid UTF-8 is replaced instead of throwing.
  return wait([this] { return Json(cfg_).dump(2, ' ', false, Json::error_handler_t::replace); });
}

std::string App::SetSettingsText(const std::string& text) {
  // The new settings start from defaults, not from cfg_, so a key left out of the text takes its
  // default value.
  Config next = loadConfig(nullptr);
  Json j;
  try {
    j = Json::parse(text);
  } catch (const Json::exception& e) {
    return std::string("That isn't JSON the settings can read: ") + e.what();
  }
  if (std::string problem = decodeConfig(j, next); !problem.empty())
    return "That isn't JSON the settings can read: " + problem;
  if (std::string problem = checkConfig(next); !problem.empty())
    return "Those settings can't be used: " + problem;
  // Parsing and checking happen outside wait; only the swap into cfg_ happens inside, and it is
  // refused while playing.
  return wait([this, next = std::move(next)]() mutable -> std::string {
    if (playing_) return "Stop first: the settings change between movies";
    // Position is clamped to 0..queue size, so 7 with three items becomes 3.
    next.Position = std::clamp<int64_t>(next.Position, 0, static_cast<int64_t>(next.Queue.size()));
    // Downloads held by the outgoing queue are released before it is replaced.
    for (Item& item : cfg_.Queue)
      item.dl.reset();
    number(next.Queue);
    cfg_ = std::move(next);
    // Undo and redo were recorded against the queue being replaced, so both are cleared.
    undo_.reset();
    redo_.reset();
    setMenu();
    // Row indices of the old queue don't fit the new one, so the selection goes back to -1.
    selected_ = -1;
    save();
    scanSubtitles();
    return "";
  });
}

}  // namespace fz
