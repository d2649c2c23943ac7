/*
 * Hurry only ever shortens a deadline or starts a stopped one, and Left gives the remaining
 * seconds as a double.
 */
#include "apps/timer.h"

namespace fz::apps {

void Timer::Hurry(Duration d, TimePoint now) {
  if (!Running() || until_ - now > d) Set(d, now);
}

double Timer::Left(TimePoint now) const {
  if (!Running() || now >= until_) return 0;
  return std::chrono::duration<double>(until_ - now).count();
}

}  // namespace fz::apps
