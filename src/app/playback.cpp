// Playing the queue: countdowns, items, stops, seeks, resume points and the link tile.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/download.h"
#include "app/shell/shell.h"
#include "app/showing_token.h"
#include "media/burn_choice.h"
#include "media/cards.h"
#include "media/format.h"
#include "media/kinds.h"
#include "media/languages.h"
#include "media/movie_command.h"
#include "media/tools.h"
#include "site/sandbox.h"

namespace fz {

using namespace std::chrono_literals;

namespace {

// Milliseconds since the Unix epoch, used to seed each showing token.
int64_t unixMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(SysClock::now().time_since_epoch()).count();
}

// Used in log lines; "?" when there is no current entry.
std::string nameOf(const std::optional<Item>& item) {
  return item ? baseName(item->Path) : std::string("?");
}

}  // namespace

// current_ is a copy. This finds the queue entry with the same id, or null if that entry has been
// removed since.
Item* App::currentEntry() {
  if (!current_) return nullptr;
  for (Item& item : cfg_.Queue)
    if (item.id == current_->id) return &item;
  return nullptr;
}

// Applies the change to both the copy and the queue entry so they agree; the entry is skipped when
// gone.
void App::changeCurrent(const std::function<void(Item&)>& change) {
  if (!current_) return;
  change(*current_);
  if (Item* entry = currentEntry()) change(*entry);
}

Encoding App::encoding() const {
  return Encoding{host_ ? host_->RTSPURL() : "", cfg_.Bitrate, cfg_.Preset};
}

bool App::hostRunning() const {
  return host_ && host_->Running();
}

std::string App::link() const {
  // Empty while the host is down, still starting or retrying its tunnel.
  if (!hostRunning() || hostStarting_ || tunnelRetry_) return "";
  std::map<std::string, std::string> urls = host_->URLs();
  // URLs returns a copy, so operator[] on a missing key just yields an empty string. The tunnel
  // address wins when a tunnel tool is set, then the internet one, then the LAN one.
  if (!host_->Cloudflared.empty()) return urls["cloudflare"];
  if (!urls["internet"].empty()) return urls["internet"];
  return urls["lan"];
}

void App::hostStart() {
  // Returns early while locked, starting or already running. A missing media server records
  // hostFailed_ and stops playing; a missing tunnel tool only means a direct link.
  if (locked_ || hostStarting_ || hostRunning()) return;
  std::string server = findTool("fizzmoot-media");
  if (server.empty()) server = findTool("mediamtx");
  if (server.empty()) {
    log("fizzmoot-media is missing (run the README's set-up); it is what sends the video to "
        "viewers.");
    hostFailed_ = "fizzmoot-media is missing";
    playing_ = false;
    return;
  }
  std::string tunnel = findTool("cloudflared");
  if (tunnel.empty())
    log("cloudflared is missing (see the README's Linux notes); the link will be a direct one.");
  auto host = std::make_shared<Host>();
  host->Log = [this](const std::string& line) { log(line); };
  host->MediaMTX = server;
  host->Cloudflared = tunnel;
  host->HTTPPort = 8765;
  host->ICEPort = 8189;
  host->MapPorts = cfg_.OpenRouterPorts;
  host->StunHost = cfg_.StunHost;
  host->TunnelDomain = cfg_.TunnelDomain;
  host->CleanLeftovers = true;
  setNoSandbox(cfg_.NoSandbox);
  host->Sandbox = !cfg_.NoSandbox;
  // Clamped before truncating so the int cast can't overflow; 2.7 gives 2, and -3 gives 0.
  host->MaxViewers = static_cast<int>(std::trunc(std::clamp<double>(cfg_.MaxViewers, 0, 1e6)));
  host->Standby = standby_;
  host->party = party_;
  // Each host callback only posts a job through doJob, so the App's state changes on the job loop.
  host->DocAt = [this](const std::string& place) { doJob([this, place] { docAt(place); }); };
  host->DocPages = [this](int64_t n) { doJob([this, n] { docPages(n); }); };
  host->Paced = [this] { doJob([this] { pacedTurn(); }); };
  host->Turned = [this](int64_t page) { doJob([this, page] { showPage(page); }); };
  host->Arrived = [this](const std::string& name) {
    doJob([this, name] {
      if (ctx_ && cfg_.Notify && !ctx_->active())
        ctx_->notify(name + " is here", "They joined the party.");
    });
  };
  if (hostSetup) hostSetup(*host);
  // Set before the start thread runs, so a second hostStart returns early in the meantime.
  host_ = host;
  hostStarting_ = true;
  hostFailed_.clear();
  // Start runs on another thread through go; its result comes back through doJob to hostReady.
  go([this, host] {
    std::string error = host->Start();
    doJob([this, error] { hostReady(error); });
  });
}

void App::hostReady(const std::string& error) {
  hostStarting_ = false;
  if (!error.empty()) {
    log("Hosting failed: " + error);
    // Dropping the host on failure lets a later hostStart try again.
    host_.reset();
    hostFailed_ = error;
    playing_ = false;
    return;
  }
  log("Hosting. Link for friends: " + link());
  if (host_ && host_->URLs()["cloudflare"].empty() && !host_->Problem().empty())
    log(host_->Problem());
  scheduleSent_.clear();
  sendSchedule();
}

void App::playClicked() {
  // A click while playing stops; otherwise playing starts at the selected row, but only when
  // state() is "ready".
  if (playing_) {
    stop();
  } else if (state() == "ready") {
    playing_ = true;
    play(selected_);
  }
}

void App::playRow(int64_t row) {
  if (!inQueue(row)) return;
  Item& item = cfg_.Queue[static_cast<size_t>(row)];
  if (!item.URL.empty() && !item.Got) return;  // downloads start again through their own tile
  // Rows that can't play are ignored: not yet downloaded, missing, or noted with anything but
  // "didn't play".
  if (item.Missing || (!item.Note.empty() && item.Note != "didn't play")) return;
  if (state() == "ready") {
    playing_ = true;
    play(row);
  } else if (playing_) {
    // While an item is on air, the jump is made by stopping the player; finished then plays
    // jumpTo_. Between items only Position moves, and the next play starts there.
    if (!phase_.empty()) {
      // Picking the row already playing does nothing, unless a jump or seek is pending; the jump
      // then replaces the seek.
      if (row != cfg_.Position || jumpTo_ >= 0 || seekTo_) {
        log("Switching to " + baseName(item.Path));
        jumpTo_ = row;
        seekTo_.reset();
        player_.Stop();
      }
    } else {
      cfg_.Position = row;
      save();
    }
  }
}

void App::play(int64_t first) {
  // Does nothing while the player runs or when not playing; without a host, playing_ is turned
  // off.
  if (player_.Running() || cfg_.Queue.empty() || !playing_) return;
  if (!hostRunning()) {
    playing_ = false;
    return;
  }
  int64_t found = -1;
  if (inQueue(first) && cfg_.Queue[static_cast<size_t>(first)].playableNow()) {
    found = first;
  } else {
    // Falls back to the first playable entry from Position onward, never wrapping back. For
    // example, with Position 2, entries 2 and 3 missing and 4 ready, entry 4 plays.
    int64_t from = inQueue(cfg_.Position) ? cfg_.Position : 0;
    for (int64_t i = from; i < static_cast<int64_t>(cfg_.Queue.size()); ++i)
      if (cfg_.Queue[static_cast<size_t>(i)].playableNow()) {
        found = i;
        break;
      }
  }
  if (found < 0) {
    log("Nothing further down the list can play.");
    // With nothing left, Position goes past the end and playing stops.
    cfg_.Position = static_cast<int64_t>(cfg_.Queue.size());
    playing_ = false;
    save();
    return;
  }
  cfg_.Position = found;
  Item& entry = cfg_.Queue[static_cast<size_t>(found)];
  // A retried entry loses its failure note.
  if (entry.Note == "didn't play") entry.Note.clear();
  current_ = entry;
  save();
  announce(entry);
  offerSubtitles(entry);
  // Copied again so the snapshot carries whatever announce and offerSubtitles changed in the
  // entry.
  current_ = entry;

  // The configured skip applies only to the first item of a run; a stop resets playedFirst_.
  double skip = playedFirst_ ? 0 : static_cast<double>(cfg_.Skip);
  playedFirst_ = true;
  int countdown = cfg_.Countdown >= 1 ? static_cast<int>(cfg_.Countdown) : 0;
  // An audio entry straight after another audio entry plays without a countdown.
  if (afterAudio_ && entry.kind() == "audio") countdown = 0;
  afterAudio_ = false;
  if (entry.Paused > 0 && !resume_) {
    log("Playing on from " + formatTime(entry.Paused));
    // skip is in minutes. Play resumes 5 s before the pause point, so Paused 125 gives 120 s,
    // which is 2 minutes.
    skip = std::max(0.0, entry.Paused - 5) / 60;
  }
  // A resume point, set when playback caught up with a download, overrides both: no countdown, and
  // play starts at its place.
  if (resume_) {
    countdown = 0;
    skip = resume_->at / 60;
    resume_.reset();
  }
  if (countdown == 0) {
    startCurrent(skip);
  } else {
    pendingSkip_ = skip;
    startCountdown(countdown);
  }
  if (selected_ != cfg_.Position) selected_ = -1;
  restoreSel_ = -1;
}

// Tells the host what starts now. The subtitle offer follows with the subtitles.
void App::announce(const Item& item) {
  // The token changes for every showing and is set even without a host, so later position reports
  // carry it.
  lastToken_ = nextShowingToken(lastToken_, unixMillis());
  subToken_ = std::to_string(lastToken_);
  if (!hostRunning()) return;
  const std::string title = displayTitle(item.Path);
  host_->ClearSubtitles();
  // Only videos are set as the showing; SetPlaying gets every kind.
  host_->SetShowing(item.kind() == "video" ? item.Path : "", item.kind() == "video" ? title : "");
  host_->SetPlaying(item.Path, title, item.isDocument());
}

// The countdown is its own player run; finished starts the item with pendingSkip_ when that run
// ends.
void App::startCountdown(int seconds) {
  stopRequest_ = false;
  jumpTo_ = -1;
  phase_ = "countdown";
  countdownEnd_ = SysClock::now() + std::chrono::seconds(seconds);
  StreamCommand cmd = countdownCommand(seconds, displayTitle(current_->Path), encoding());
  if (std::string error = player_.Start(cmd.args, cmd.tempFiles, "", 0); !error.empty()) {
    log("Could not start ffmpeg: " + error);
    current_.reset();
    phase_.clear();
    playing_ = false;
  }
}

void App::startCurrent(double minutes) {
  // Stamped 3 s in the future, so playedTo stays at the start point for those first 3 s (negative
  // elapsed counts as zero).
  moviePos_ = MoviePos{minutes * 60, SysClock::now() + 3s};
  stopRequest_ = false;
  jumpTo_ = -1;
  docDone_ = false;
  if (!current_) return;
  StreamCommand cmd;
  std::string address;
  double start = 0;
  if (current_->isDocument()) {
    phase_ = "doc";
    cmd = documentCommand(current_->Kind, displayTitle(current_->Path), encoding());
  } else {
    phase_ = "movie";
    // Works on the queue entry when it still exists, so the track lists that audioTrack and tracks
    // save land in the queue; the result is then copied back into current_.
    Item& item = currentEntry() ? *currentEntry() : *current_;
    MovieRequest request;
    request.path = item.Path;
    request.soundTrack = audioTrack(item);
    std::vector<Track> found = tracks(item);
    request.subtitles = burnChoice(item.Subs.value_or(SubsSettings{}), found);
    if (request.subtitles.chosenTrackGone)
      log("The subtitles chosen for burning in are gone; playing without them.");
    request.start = minutes * 60;
    request.duration = item.Duration;
    request.soundShift = item.Sound;
    *current_ = item;
    cmd = movieCommand(request, encoding());
    address = encoding().rtspAddress;
    start = request.start;
  }
  // Only movies pass an RTSP address and start time; documents pass an empty address and 0.
  if (std::string error = player_.Start(cmd.args, cmd.tempFiles, address, start, cmd.readFiles);
      !error.empty()) {
    log("Could not start ffmpeg: " + error);
    current_.reset();
    phase_.clear();
    playing_ = false;
    return;
  }
  // The document is shared only once the player has started.
  if (current_->isDocument() && hostRunning()) host_->SetDocument(sharedDocument(*current_));
}

Document App::sharedDocument(const Item& item) const {
  Document doc;
  doc.Token = subToken_;
  doc.Path = item.Path;
  doc.Title = displayTitle(item.Path);
  doc.Kind = item.kind();
  doc.Pages = item.Pages;
  // Clamped to 1..Pages when the page count is known: page 0 of 12 shows 1, and page 40 shows 12.
  doc.Page = item.Pages > 0 ? std::clamp<int64_t>(item.Page, 1, item.Pages) : item.Page;
  doc.At = item.At;
  return doc;
}

void App::stop() {
  playing_ = false;
  resume_.reset();
  if (player_.Running()) {
    log("Stopping " + nameOf(current_));
    // stopRequest_ tells finished that this end was asked for.
    stopRequest_ = true;
    player_.Stop();
  }
}

void App::seek(double seconds) {
  if (state() != "movie" || !current_) return;
  double target = std::max(0.0, seconds);
  // While a download is in progress, the target is held back behind what has arrived. With
  // Duration 3600 and half of it got, the limit is 1800 × 0.95 − 5 = 1705 s.
  if (current_->dl && current_->dl->ready && current_->dl->total >= 1 && current_->Duration > 0) {
    double arrived = current_->Duration * static_cast<double>(current_->dl->got) /
                     static_cast<double>(current_->dl->total);
    target = std::min(target, std::max(0.0, arrived * 0.95 - 5));
  }
  log("Moving to " + formatTime(target));
  seekTo_ = target;
  // Stopping the player makes finished restart at seekTo_.
  player_.Stop();
}

void App::position(double seconds) {
  // Timestamped so that playedTo can count on from it.
  moviePos_ = MoviePos{seconds, SysClock::now()};
  if (phase_ == "movie" && !subToken_.empty() && hostRunning())
    host_->SetPosition(subToken_, seconds);
}

double App::playedTo() const {
  if (!moviePos_) return 0;
  // Counts on from the last report: 100 s reported 4 s ago gives 104.
  double elapsed = std::chrono::duration<double>(SysClock::now() - moviePos_->at).count();
  return std::max(0.0, moviePos_->seconds + std::max(0.0, elapsed));
}

void App::keepPlace() {
  if (phase_ != "movie" || !current_ || current_->kind() != "video") return;
  double place = playedTo();
  // Places under 15 s, or within the last 60 s of a known duration, are stored as 0. With Duration
  // 1800, a place of 1750 becomes 0, so the next play starts from the top.
  if (place < 15 || (current_->Duration > 0 && place > current_->Duration - 60)) place = 0;
  if (place == current_->Paused) return;
  changeCurrent([place](Item& item) { item.Paused = place; });
  save();
}

// Handles the end of each player run, in priority order. A countdown's end starts the item. A
// pending seek restarts at its target. Otherwise the item is torn down, then jumps, stops, waits
// for its download, fails, or moves on to the next row.
void App::finished(int code) {
  if (phase_ == "countdown" && current_ && !stopRequest_ && jumpTo_ < 0) {
    if (code != 0)
      log(fmt::format("The countdown exited with code {}; starting the movie anyway.", code));
    startCurrent(pendingSkip_);
    return;
  }
  if (seekTo_ && current_ && playing_ && !stopRequest_) {
    double target = *seekTo_;
    seekTo_.reset();
    startCurrent(target / 60);
    return;
  }
  seekTo_.reset();
  // The place is kept only on a stop or a jump; a natural end clears Paused further down.
  if (stopRequest_ || jumpTo_ >= 0) keepPlace();
  // Copied before current_ is reset, for the name, kind and entry used below.
  std::optional<Item> ended = current_;
  Item* endedEntry = currentEntry();
  const std::string name = nameOf(ended);
  phase_.clear();
  current_.reset();
  subToken_.clear();
  if (hostRunning()) {
    if (ended && ended->isDocument()) host_->ClearDocument();
    host_->ClearSubtitles();
    host_->SetShowing("", "");
    host_->SetPlaying("", "", false);
  }
  // A finished document ignores its exit code and goes back to page 1.
  if (docDone_) {
    docDone_ = false;
    if (endedEntry) endedEntry->Page = 1;
    code = 0;
  }
  if (jumpTo_ >= 0) {
    int64_t next = jumpTo_;
    jumpTo_ = -1;
    play(next);
    return;
  }
  restoreSel_ = -1;
  if (stopRequest_) {
    log("Stopped " + name + ".");
    playedFirst_ = false;
  } else if (endedEntry && endedEntry->dl && playing_) {
    // Picks up 2 s before the point reached, remembering how much of the download had arrived
    // then.
    resume_ = ResumePoint{std::max(0.0, playedTo() - 2), endedEntry->dl->got};
    log(fmt::format("{} has played to where its download is ({}); waiting for more.", name,
                    formatTime(resume_->at)));
  } else if (code != 0) {
    log(fmt::format("ffmpeg exited with code {} on {}; not continuing.", code, name));
    if (endedEntry) endedEntry->Note = "didn't play";
    playing_ = false;
    save();
  } else {
    log("Finished " + name + ".");
    if (endedEntry) endedEntry->Paused = 0;
    afterAudio_ = ended && ended->kind() == "audio";
    // Position may pass the last row; the End of the list check then stops playing.
    cfg_.Position += 1;
    if (cfg_.Position >= static_cast<int64_t>(cfg_.Queue.size())) {
      log("End of the list.");
      playing_ = false;
    }
    save();
    // Waits 500 ms between items; play(-1) searches on from Position.
    if (playing_) after(500ms, [this] { play(-1); });
  }
}

void App::linkClicked() {
  // A click copies the link when there is one, starts hosting when state() is "nolink", and
  // otherwise retries the tunnel, one retry at a time.
  if (std::string l = link(); !l.empty()) {
    if (ctx_) ctx_->setClipboardText(l);
    copiedUntil_ = SysClock::now() + 1500ms;
    after(1600ms, [] {});
    return;
  }
  if (state() == "nolink") {
    hostStart();
    return;
  }
  if (hostRunning() && !host_->Cloudflared.empty() && !hostStarting_ && !tunnelRetry_) {
    tunnelRetry_ = true;
    // The host is captured by value, so the retry keeps its own reference even if host_ is reset
    // meanwhile.
    go([this, host = host_] {
      bool linked = host->ShareViaCloudflare();
      doJob([this, linked] {
        tunnelRetry_ = false;
        if (linked) log("Link for friends: " + link());
      });
    });
  }
}

// Each capitalised form only hands its lowercase method to doJob instead of running it on the
// caller's thread.
void App::PlayClicked() {
  doJob([this] { playClicked(); });
}
void App::LinkClicked() {
  doJob([this] { linkClicked(); });
}
void App::PlayRow(int64_t row) {
  doJob([this, row] { playRow(row); });
}
void App::Seek(double seconds) {
  doJob([this, seconds] { seek(seconds); });
}
void App::ShowPage(int64_t page) {
  doJob([this, page] { showPage(page); });
}
void App::TurnPage(int64_t step) {
  doJob([this, step] { turnPage(step); });
}

}  // namespace fz
