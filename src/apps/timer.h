// One countdown of a game: a deadline that is either set or not running.
#pragma once

#include "apps/env.h"

namespace fz::apps {

using Duration = Clock::duration;

// `Timer`: the deadline `until`; the zero time means not running. The time is always the
// caller's `now` (the room's clock), so that games and their tests share one clock.
class Timer {
 public:
  // `until` = now + d.
  void Set(Duration d, TimePoint now) { until_ = now + d; }
  void Clear() { until_ = TimePoint(); }
  bool Running() const { return until_ != TimePoint(); }
  // Running, and now is not before `until`.
  bool Done(TimePoint now) const { return Running() && now >= until_; }
  // Shortens only: sets d when not running or when more than d is left.
  void Hurry(Duration d, TimePoint now);
  // Seconds left, never below 0; 0 when not running. Views send it as "left".
  double Left(TimePoint now) const;

  TimePoint until() const { return until_; }

 private:
  TimePoint until_{};
};

}  // namespace fz::apps
