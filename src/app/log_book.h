// The application's log: every line goes to standard error and the last 2000 are
// kept, with the time of day, for the log sheet.
#pragma once

#include <deque>
#include <mutex>
#include <string>

namespace fz {

class LogBook {
 public:
  static constexpr size_t kKept = 2000;

  // Usable from any thread.
  void log(const std::string& text);
  // The kept lines joined by line feeds.
  std::string text() const;

 private:
  mutable std::mutex mu_;  // guards lines_
  std::deque<std::string> lines_;
};

}  // namespace fz
