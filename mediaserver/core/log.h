// Log lines on standard output, filtered by the configured level.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>

namespace fz::mediaserver {

enum class LogLevel { error = 0, warn = 1, info = 2, debug = 3 };

std::optional<LogLevel> parseLogLevel(std::string_view text);

// The process-wide level and sink. Set once at start-up on the main thread, before the
// media thread runs; read-only afterwards.
void setLogLevel(LogLevel level);
bool logEnabled(LogLevel level);
void writeLogLine(LogLevel level, std::string_view text);

template <typename... Args>
void logAt(LogLevel level, fmt::format_string<Args...> format, Args&&... args) {
  if (!logEnabled(level)) return;
  writeLogLine(level, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void logError(fmt::format_string<Args...> format, Args&&... args) {
  logAt(LogLevel::error, format, std::forward<Args>(args)...);
}
template <typename... Args>
void logWarn(fmt::format_string<Args...> format, Args&&... args) {
  logAt(LogLevel::warn, format, std::forward<Args>(args)...);
}
template <typename... Args>
void logInfo(fmt::format_string<Args...> format, Args&&... args) {
  logAt(LogLevel::info, format, std::forward<Args>(args)...);
}
template <typename... Args>
void logDebug(fmt::format_string<Args...> format, Args&&... args) {
  logAt(LogLevel::debug, format, std::forward<Args>(args)...);
}

}  // namespace fz::mediaserver
