// What the activity host hands every session it starts.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "apps/movie.h"
#include "util/logger.h"

namespace fz::apps {

class Reel;

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using Now = std::function<TimePoint()>;

struct Env {
  std::shared_ptr<Movie> movie;  // the host's state; none in tests that need none
  std::shared_ptr<Shelf> shelf;  // none without a party file
  std::shared_ptr<Reel> reel;    // the party's graffiti reel; none until it lands
  Logger log;                    // may be empty
  Now now;                       // the sessions' clock; empty: the steady clock
};

}  // namespace fz::apps
