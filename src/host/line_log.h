// Turns a child's byte stream into log lines with a prefix.
#pragma once

#include <string>
#include <string_view>

#include "util/logger.h"

namespace fz {

class LineLog {
 public:
  LineLog(Logger log, std::string prefix) : log_(std::move(log)), prefix_(std::move(prefix)) {}

  // Logs every complete line, trimmed, when it is not empty; keeps the rest for later.
  void write(std::string_view bytes);

 private:
  Logger log_;
  std::string prefix_;
  std::string buf_;
};

}  // namespace fz
