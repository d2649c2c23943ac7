// The prompts of Blanks, "___" marking the blank.
#pragma once

#include <array>
#include <string_view>

namespace fz::apps::blanks {

constexpr size_t kPrompts = 40;

// The forty prompts in their stored order.
const std::array<std::string_view, kPrompts>& prompts();

}  // namespace fz::apps::blanks
