/*
 * Keeps the host's latest subtitle offer, playback clock, schedule, shared document, playing
 * record and grab target behind one mutex, and builds guest messages from them. Setters update
 * state and return the messages to broadcast. Getters and hello each read everything under a
 * single lock. The clock is stored as a position plus the steady time it was set, so every read
 * extrapolates it. setPosition compares that extrapolation with each report to decide whether to
 * broadcast. The *Locked helpers expect mu_ to be held already, because std::mutex is not
 * recursive.
 */
#include "web/feeds.h"

#include <cmath>

#include "web/json_text.h"

namespace fz {
namespace {

// Elapsed time as fractional seconds, e.g. 1500 ms gives 1.5.
double secondsBetween(Feeds::TimePoint from, Feeds::TimePoint to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

Feeds::Feeds(Now now) : now_(std::move(now)) {}

std::vector<Json> Feeds::setSubtitles(std::string token, std::vector<SubTrack> tracks) {
  std::lock_guard lock(mu_);
  subsToken_ = std::move(token);
  subs_ = std::move(tracks);
  return {subsMessageLocked()};
}

std::vector<Json> Feeds::clearSubtitles() {
  std::lock_guard lock(mu_);
  subsToken_.clear();
  subs_.clear();
  // The clock belongs to the offered item, so it goes with it; clockSent_ is left alone, but the
  // next setPosition finds no clock to compare and broadcasts anyway.
  clock_.reset();
  return {subsMessageLocked(), Json{{"type", "clock"}, {"clock", nullptr}}};
}

std::optional<Json> Feeds::setPosition(const std::string& token, double seconds) {
  std::lock_guard lock(mu_);
  TimePoint now = now_();
  // Extrapolation applies only to the same token, so a new item's first report is always
  // broadcast.
  std::optional<double> expected;
  if (clock_ && clock_->token == token) {
    expected = clock_->position + secondsBetween(clock_->at, now);
  }
  // The stored clock takes the report even when nothing is sent, so later extrapolation starts
  // from the newest report.
  clock_ = Clock{token, seconds, now};
  // Worked: clock at 10.0 s, and 3 s later a report of 13.4; 13.0 was expected and the drift of
  // 0.4 is within 1.0. That report is sent only if no clock went out yet or over 10 s have passed
  // since the last. A report of 14.5 drifts 1.5 and is sent at once.
  bool send = !expected || std::fabs(*expected - seconds) > kClockDrift || !clockSent_ ||
              now - *clockSent_ > kClockResend;
  if (!send) return std::nullopt;
  clockSent_ = now;
  return Json{{"type", "clock"}, {"clock", clockValueLocked()}};
}

Json Feeds::setSchedule(std::vector<ScheduleRow> rows) {
  std::lock_guard lock(mu_);
  schedule_ = std::move(rows);
  // scheduled_ stays true even for an empty list, which is how stored() tells an empty schedule
  // from none.
  scheduled_ = true;
  return scheduleMessageLocked();
}

Json Feeds::setDocument(Json doc) {
  std::lock_guard lock(mu_);
  doc_ = std::move(doc);
  return Json{{"type", "doc"}, {"doc", doc_}};
}

void Feeds::setPlaying(const std::string& path, const std::string& title, bool paged) {
  std::lock_guard lock(mu_);
  // An empty path resets to the default Playing, whose empty key means nothing plays.
  playing_ = path.empty() ? Playing{} : Playing{playingKey(path), title, paged};
}

void Feeds::setPlaying(Playing playing) {
  std::lock_guard lock(mu_);
  playing_ = std::move(playing);
}

void Feeds::setShowing(const std::string& path, const std::string& title) {
  std::lock_guard lock(mu_);
  if (path.empty()) {
    showing_.reset();
  } else {
    showing_ = NowShowing{path, title};
  }
}

Json Feeds::hello() const {
  std::lock_guard lock(mu_);
  // All four members come from one lock, so a new guest never gets subs from one state and a clock
  // from another.
  return Json{{"subs", subsMessageLocked()},
              {"clock", clockValueLocked()},
              {"schedule", scheduleMessageLocked()},
              {"doc", Json{{"type", "doc"}, {"doc", doc_}}}};
}

Json Feeds::subsMessage() const {
  std::lock_guard lock(mu_);
  return subsMessageLocked();
}

Json Feeds::clockValue() const {
  std::lock_guard lock(mu_);
  return clockValueLocked();
}

Json Feeds::scheduleMessage() const {
  std::lock_guard lock(mu_);
  return scheduleMessageLocked();
}

Json Feeds::docMessage() const {
  std::lock_guard lock(mu_);
  return Json{{"type", "doc"}, {"doc", doc_}};
}

Json Feeds::subsMessageLocked() const {
  Json tracks = Json::array();
  for (const auto& track : subs_)
    tracks.push_back(trackJson(track));
  return Json{{"type", "subs"},
              {"token", subsToken_.empty() ? Json(nullptr) : Json(subsToken_)},
              {"tracks", std::move(tracks)}};
}

Json Feeds::clockValueLocked() const {
  if (!clock_) return nullptr;
  // Rounds the extrapolated position to hundredths: 12.3456 gives floor(1234.56 + 0.5) / 100 =
  // 12.35.
  double position = clock_->position + secondsBetween(clock_->at, now_());
  position = std::floor(position * 100 + 0.5) / 100;
  return Json{{"token", clock_->token}, {"position", position}};
}

Json Feeds::scheduleMessageLocked() const {
  Json rows = Json::array();
  for (const auto& row : schedule_)
    rows.push_back(scheduleRowJson(row));
  return Json{{"type", "schedule"}, {"rows", std::move(rows)}, {"now", unixSecondsNow()}};
}

std::optional<std::vector<Cue>> Feeds::cues(const std::string& token, const std::string& id) const {
  std::lock_guard lock(mu_);
  // An empty current token matches nothing, and a token from an earlier offer gets nothing either.
  if (subsToken_.empty() || token != subsToken_) return std::nullopt;
  for (const auto& track : subs_) {
    if (track.ID == id) return track.Cues;
  }
  return std::nullopt;
}

std::vector<Cue> Feeds::lines() const {
  std::lock_guard lock(mu_);
  const SubTrack* chosen = nullptr;
  for (const auto& track : subs_) {
    if (track.Default) chosen = &track;
  }
  if (!chosen && !subs_.empty()) chosen = &subs_.front();
  // The cues are returned as a copy, so the caller keeps them after the lock is released.
  return chosen ? chosen->Cues : std::vector<Cue>{};
}

std::optional<double> Feeds::position() const {
  std::lock_guard lock(mu_);
  if (!clock_) return std::nullopt;
  return clock_->position + secondsBetween(clock_->at, now_());
}

Feeds::Stored Feeds::stored() const {
  std::lock_guard lock(mu_);
  Stored s;
  s.subsToken = subsToken_;
  s.subs = subs_;
  // The clock is handed over as its position extrapolated to now, so the receiver needs no time
  // point from this clock.
  if (clock_)
    s.clock = std::make_pair(clock_->token, clock_->position + secondsBetween(clock_->at, now_()));
  // Left unset unless setSchedule ran, so a receiver can tell no schedule yet from an empty one.
  if (scheduled_) s.schedule = schedule_;
  s.doc = doc_;
  s.playing = playing_;
  return s;
}

Playing Feeds::playing() const {
  std::lock_guard lock(mu_);
  return playing_;
}

std::optional<NowShowing> Feeds::showing() const {
  std::lock_guard lock(mu_);
  return showing_;
}

}  // namespace fz
