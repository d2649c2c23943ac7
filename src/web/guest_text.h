// Cleaning what guests type: names and chat lines.
#pragma once

#include <string>
#include <string_view>

#include "util/utf8.h"

namespace fz {

// The longest name, and the longest chat line, in Unicode code points.
inline constexpr size_t kMaxNameLength = 30;
inline constexpr size_t kMaxSayLength = 500;

// A chosen name: control characters dropped, trimmed, cut to 30 code points.
std::string cleanName(std::string_view text);

// A chat line: control characters other than line feeds and tabs dropped, trimmed, cut to
// 500 code points.
std::string cleanChatText(std::string_view text);

}  // namespace fz
