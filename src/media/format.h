// Times, sizes and titles as the window and the log show them.
#pragma once

#include <cstdint>
#include <string>

namespace fz {

std::string formatTime(double seconds);             // "1:05:09"
std::string formatBytes(int64_t bytes);             // "12 KB", "3.4 MB", "1.2 GB"
std::string displayTitle(const std::string& path);  // "The Big Sleep 1946"

}  // namespace fz
