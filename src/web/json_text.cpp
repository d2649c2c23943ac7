/*
 * Gives the wall-clock time as fractional Unix seconds, truncated to whole microseconds before the
 * division by a million.
 */
#include "web/json_text.h"

#include <chrono>

namespace fz {

double unixSecondsNow() {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  return static_cast<double>(micros) / 1e6;
}

}  // namespace fz
