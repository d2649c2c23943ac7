// Playback and hosting as far as this build carries them: the host and the encoder's
// playing run come with the hosting subsystem; until then the link tile reports why
// there is no link, and stopping, places and positions behave as they will then.
#include "app/app.h"
#include "app/shell/shell.h"
#include "media/format.h"
#include "media/kinds.h"
#include "media/tools.h"

namespace fz {

using namespace std::chrono_literals;

bool App::hostRunning() const {
  return false;
}

std::string App::link() const {
  return "";
}

void App::hostStart() {
  if (locked_ || hostStarting_ || hostRunning()) return;
  if (findTool("fizzmoot-media").empty() && findTool("mediamtx").empty()) {
    log("fizzmoot-media is missing (build it with the README's set-up); it is what sends the "
        "video to viewers.");
    hostFailed_ = "fizzmoot-media is missing";
    playing_ = false;
    return;
  }
  hostFailed_ = "hosting is not in this build yet";
  log("Hosting failed: " + hostFailed_);
  playing_ = false;
}

void App::sendSchedule() {}

void App::playClicked() {
  if (playing_) stop();
}

void App::playRow(int64_t row) {
  if (!inQueue(row)) return;
  const Item& item = cfg_.Queue[static_cast<size_t>(row)];
  if (item.Missing || (!item.Note.empty() && item.Note != "didn't play")) return;
  if (playing_ && phase_.empty()) {
    cfg_.Position = row;
    save();
  }
}

void App::seek(double seconds) {
  if (state() != "movie") return;
  seekTo_ = std::max(0.0, seconds);
  log("Moving to " + formatTime(*seekTo_));
  player_.Stop();
}

void App::showPage(int64_t) {}

void App::turnPage(int64_t) {}

void App::linkClicked() {
  if (std::string l = link(); !l.empty()) {
    if (ctx_) ctx_->setClipboardText(l);
    copiedUntil_ = SysClock::now() + 1500ms;
    after(1600ms, [] {});
    return;
  }
  if (state() == "nolink") hostStart();
}

void App::stop() {
  playing_ = false;
  resume_.reset();
  if (player_.Running()) {
    log("Stopping " + (current_ ? baseName(current_->Path) : std::string("?")));
    stopRequest_ = true;
    player_.Stop();
  }
}

double App::playedTo() const {
  if (!moviePos_) return 0;
  double elapsed = std::chrono::duration<double>(SysClock::now() - moviePos_->at).count();
  return std::max(0.0, moviePos_->seconds + std::max(0.0, elapsed));
}

void App::keepPlace() {
  if (phase_ != "movie" || !current_ || current_->kind() != "video") return;
  double place = playedTo();
  if (place < 15 || (current_->Duration > 0 && place > current_->Duration - 60)) place = 0;
  if (place == current_->Paused) return;
  current_->Paused = place;
  for (Item& item : cfg_.Queue)
    if (item.id == current_->id) item.Paused = place;
  save();
}

void App::position(double seconds) {
  moviePos_ = MoviePos{seconds, SysClock::now()};
}

void App::finished(int) {
  seekTo_.reset();
  phase_.clear();
  current_.reset();
  subToken_.clear();
  playing_ = false;
  stopRequest_ = false;
}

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
