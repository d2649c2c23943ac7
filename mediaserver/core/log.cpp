/*
 * Holds the process-wide log threshold and writes each line with a local time stamp and a level
 * tag to standard output; the header's templates test logEnabled before formatting anything.
 */
#include "mediaserver/core/log.h"

#include <cstdio>
#include <ctime>

namespace fz::mediaserver {
namespace {

LogLevel currentLevel = LogLevel::info;

const char* levelTag(LogLevel level) {
  switch (level) {
    case LogLevel::error:
      return "ERR";
    case LogLevel::warn:
      return "WAR";
    case LogLevel::info:
      return "INF";
    case LogLevel::debug:
      return "DEB";
  }
  return "???";
}

}  // namespace

std::optional<LogLevel> parseLogLevel(std::string_view text) {
  if (text == "error") return LogLevel::error;
  if (text == "warn") return LogLevel::warn;
  if (text == "info") return LogLevel::info;
  if (text == "debug") return LogLevel::debug;
  return std::nullopt;
}

void setLogLevel(LogLevel level) {
  currentLevel = level;
}

bool logEnabled(LogLevel level) {
  // Lower values are more severe: with the threshold at info (2), error, warn and info pass and
  // debug (3) is dropped.
  return static_cast<int>(level) <= static_cast<int>(currentLevel);
}

void writeLogLine(LogLevel level, std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  // The line is built whole, written with one fwrite, then flushed.
  std::string line = fmt::format("{} {} {}\n", stamp, levelTag(level), text);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace fz::mediaserver
