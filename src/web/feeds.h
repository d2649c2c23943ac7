// The host's state as guests see it: the subtitle offer, the playback clock, the schedule,
// the shared document, what is playing and what a frame grab reads. The setters store the
// latest value and return the messages to broadcast; the `Chat` sends them.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/json.h"
#include "web/feed_types.h"

namespace fz {

class Feeds {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Now = std::function<TimePoint()>;

  // A steady clock is broadcast at most every this long, unless it jumps.
  static constexpr std::chrono::seconds kClockResend{10};
  // A clock further than this from where it was expected to be is broadcast at once.
  static constexpr double kClockDrift = 1.0;

  // `now` is the steady clock (replaceable in tests).
  explicit Feeds(Now now = [] { return std::chrono::steady_clock::now(); });

  // A new subtitle offer; returns the "subs" message.
  std::vector<Json> setSubtitles(std::string token, std::vector<SubTrack> tracks);
  // No offer any more; clears the clock too. Returns "subs" (null token) then "clock" (null).
  std::vector<Json> clearSubtitles();
  // The player's position for the item of `token`; returns a "clock" message when it should
  // be broadcast: no comparable clock before, a drift over 1 s, or 10 s since the last one.
  std::optional<Json> setPosition(const std::string& token, double seconds);
  // Returns the "schedule" message.
  Json setSchedule(std::vector<ScheduleRow> rows);
  // The shared document record (null for none); returns the "doc" message.
  Json setDocument(Json doc);
  // An empty path means nothing plays. Nothing is broadcast.
  void setPlaying(const std::string& path, const std::string& title, bool paged);
  // The same, for a service that is given the record rather than the file.
  void setPlaying(Playing playing);
  // An empty path means nothing to grab. Nothing is broadcast.
  void setShowing(const std::string& path, const std::string& title);

  // The members every new guest and the status route get: subs, clock, schedule, doc.
  Json hello() const;
  Json subsMessage() const;
  Json clockValue() const;  // null, or {token, position} rounded to hundredths
  Json scheduleMessage() const;
  Json docMessage() const;

  // The cues of track `id` when `token` is the current, non-empty subtitle token.
  std::optional<std::vector<Cue>> cues(const std::string& token, const std::string& id) const;
  // The cues of the default track (the last marked default), else of the first; empty
  // without an offer.
  std::vector<Cue> lines() const;
  // The clock's position now; nothing without a clock.
  std::optional<double> position() const;
  Playing playing() const;
  std::optional<NowShowing> showing() const;

  // Everything stored, for a service that starts after the changes were fed.
  struct Stored {
    std::string subsToken;
    std::vector<SubTrack> subs;
    std::optional<std::pair<std::string, double>> clock;  // token, position now
    std::optional<std::vector<ScheduleRow>> schedule;     // once one was set
    Json doc = nullptr;
    Playing playing;
  };
  Stored stored() const;

 private:
  struct Clock {
    std::string token;
    double position = 0;
    TimePoint at;
  };

  Json subsMessageLocked() const;
  Json clockValueLocked() const;
  Json scheduleMessageLocked() const;

  Now now_;
  mutable std::mutex mu_;
  std::string subsToken_;
  std::vector<SubTrack> subs_;
  std::optional<Clock> clock_;
  std::optional<TimePoint> clockSent_;
  std::vector<ScheduleRow> schedule_;
  bool scheduled_ = false;
  Json doc_ = nullptr;
  Playing playing_;
  std::optional<NowShowing> showing_;
};

}  // namespace fz
