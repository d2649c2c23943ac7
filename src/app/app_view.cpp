// The App's overall state and the view derived from it.
#include <algorithm>
#include <cctype>

#include "app/app.h"
#include "app/download.h"
#include "media/format.h"
#include "media/kinds.h"

namespace fz {

namespace {

// Each char is cast to unsigned char first, because passing a negative char to std::toupper is
// undefined.
std::string upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The checks run in order and the first match wins. While playing, the phase name is reported only
// if the player runs with no pending seek or jump; otherwise the state is "between". When not
// playing, a leftover phase means "stopping".
std::string App::state() const {
  if (playing_) {
    if (!phase_.empty() && player_.Running() && !seekTo_ && jumpTo_ < 0) return phase_;
    return "between";
  }
  if (!phase_.empty()) return "stopping";
  if (cfg_.Queue.empty()) return "empty";
  if (hostStarting_) return "linking";
  if (hostRunning()) return "ready";
  return "nolink";
}

View App::view() const {
  View v;
  // A locked view sets only Locked and Sealed and leaves every other field at its default.
  if (locked_) {
    v.Locked = true;
    v.Sealed = true;
    return v;
  }
  const std::string s = state();
  v.Selected = selected_;
  // Play is enabled only in "ready"; while playing it becomes "stop" and stays enabled.
  v.PlayOn = s == "ready";
  v.Sealed = party_ && party_->sealed();
  if (playing_) {
    v.Play = "stop";
    v.PlayOn = true;
  }
  const std::string guestLink = link();
  // The spinner takes precedence over any link while the host starts or a tunnel retries.
  if (hostStarting_ || tunnelRetry_) {
    v.Link = "spinner";
    v.LinkOn = true;
    v.LinkNote = "Making link";
  } else if (!guestLink.empty()) {
    v.LinkOn = true;
    v.LinkPress = true;
    // "Copied" lasts until copiedUntil_; after that, a link equal to the host's "lan" URL is
    // marked "Wi-Fi only".
    if (SysClock::now() < copiedUntil_)
      v.LinkNote = "Copied";
    else if (host_ && guestLink == host_->URLs()["lan"])
      v.LinkNote = "Wi-Fi only";
  } else {
    // Trouble means there is no link but the host either failed or is running anyway.
    bool trouble = !hostFailed_.empty() || hostRunning();
    if (trouble && !cfg_.Queue.empty()) {
      v.LinkPress = true;
      // The system says "Address already in use"; other layers may write it in lower case.
      std::string failed = hostFailed_;
      std::transform(failed.begin(), failed.end(), failed.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      v.LinkNote = failed.find("address already in use") != std::string::npos
                       ? "Port in use \u2013 try again"
                       : "No link \u2013 try again";
    } else {
      // With no trouble, the link can be pressed only when the queue holds something.
      v.LinkPress = !cfg_.Queue.empty();
    }
  }
  for (size_t i = 0; i < cfg_.Queue.size(); ++i) {
    const Item& item = cfg_.Queue[i];
    const int64_t index = static_cast<int64_t>(i);
    Row row;
    row.Title = displayTitle(item.Path);
    if (!item.Note.empty()) row.Title += "  (" + item.Note + ")";
    // Local items, and downloads that are finished, show their kind; unfinished downloads show the
    // download icon and its note.
    if (item.URL.empty() || item.Got) {
      row.Icon = item.kind();
      if (item.Kind == "pdf") {
        row.Length = std::to_string(item.Pages) + " pages";
      } else if (item.Kind == "db") {
        row.Length = formatBytes(item.Size);
      } else if (item.Kind == "text") {
        std::string e = ext(item.Path);
        // The first character of the extension is dropped before upper-casing, so ".md" gives
        // "MD".
        row.Length = upper(e.empty() ? e : e.substr(1));
      } else {
        if (item.Duration > 0) row.Length = formatTime(item.Duration);
        // A paused point shows as "m of n", except on the row that is playing now.
        bool onAir = playing_ && index == cfg_.Position;
        if (item.Paused > 0 && !onAir)
          row.Length = formatTime(item.Paused) + " of " + formatTime(item.Duration);
      }
    } else {
      row.Icon = "download";
      row.Length = item.dl ? item.dl->note : "";
    }
    row.Now = playing_ && index == cfg_.Position;
    // Rows before Position count as played, whether or not anything is playing.
    row.Played = index < cfg_.Position;
    row.Off = !item.playableNow();
    v.Rows.push_back(std::move(row));
  }
  v.slider = slider(s);
  return v;
}

Slider App::slider(const std::string& s) const {
  Slider idle{false, 0, 1, 0, "", false};
  if (s == "doc") {
    if (current_ && (current_->kind() == "pdf" || current_->kind() == "text") &&
        current_->Pages > 0) {
      const Item& item = *current_;
      // The first value is true only with more than one page. The upper bound is at least 2, so a
      // one-page item gets 1..2 instead of a range with no width. The label reads, for example, "3
      // / 10".
      return Slider{item.Pages > 1,
                    1,
                    static_cast<double>(std::max<int64_t>(item.Pages, 2)),
                    static_cast<double>(item.Page),
                    std::to_string(item.Page) + " / " + std::to_string(item.Pages),
                    true};
    }
    return idle;
  }
  Playhead head = playhead();
  if (head.valid && head.duration > 0)
    return Slider{s == "movie", 0, head.duration, head.position, formatTime(head.position), false};
  return idle;
}

App::Playhead App::playhead() const {
  Playhead head;
  if (phase_ != "movie" || !current_) return head;
  head.valid = true;
  head.duration = current_->Duration;
  // A pending seek target takes precedence over the extrapolated position.
  if (seekTo_) {
    head.position = *seekTo_;
  } else if (moviePos_) {
    // The last reported position plus the wall time since it was reported: 60 s reported 2.5 s ago
    // gives 62.5. The result is clamped to 0..duration, or to the reported seconds when the
    // duration is 0.
    double elapsed = std::chrono::duration<double>(SysClock::now() - moviePos_->at).count();
    double p = moviePos_->seconds + elapsed;
    double bound = head.duration != 0 ? head.duration : moviePos_->seconds;
    head.position = std::clamp(p, 0.0, std::max(bound, 0.0));
  }
  return head;
}

View App::GetView() {
  // The view is built inside wait, like every other read of the App's state in these files.
  return wait([this] { return view(); });
}

}  // namespace fz
