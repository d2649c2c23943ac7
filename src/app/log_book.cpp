/*
 * Writes each line to standard error at once, then stamps it with the local time and appends it to
 * a deque trimmed to the newest kKept lines. text joins those lines under the same lock.
 */
#include "app/log_book.h"

#include <cstdio>
#include <ctime>

namespace fz {

void LogBook::log(const std::string& text) {
  std::string out = text + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);

  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H:%M:%S", &tm);

  std::lock_guard lock(mu_);
  lines_.push_back(std::string(clock) + "  " + text);
  while (lines_.size() > kKept)
    lines_.pop_front();
}

std::string LogBook::text() const {
  std::lock_guard lock(mu_);
  std::string out;
  for (const std::string& line : lines_) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

}  // namespace fz
