// One countdown of a game: a deadline that is either set or not running.
#pragma once

#include <chrono>

namespace fz::apps {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;
using Duration = Clock::duration;

// `Timer`: the deadline `until`; the zero time means not running. Every operation that
// reads the time takes it as `now`, so that tests and the session's clock task can give
// their own; it defaults to the steady clock.
class Timer {
 public:
  // `until` = now + d.
  void Set(Duration d, Time now = Clock::now()) { until_ = now + d; }
  void Clear() { until_ = Time(); }
  bool Running() const { return until_ != Time(); }
  // Running, and now is not before `until`.
  bool Done(Time now = Clock::now()) const { return Running() && now >= until_; }
  // Shortens only: sets d when not running or when more than d is left.
  void Hurry(Duration d, Time now = Clock::now());
  // Seconds left, never below 0; 0 when not running. Views send it as "left".
  double Left(Time now = Clock::now()) const;

  Time until() const { return until_; }

 private:
  Time until_{};
};

}  // namespace fz::apps
