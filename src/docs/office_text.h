// Turning pandoc's GitHub-flavoured Markdown into the office text the guests' office viewer
// reads: slides for a deck, the first table for a sheet, stored pictures in picture blocks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "apps/picture.h"

namespace fz {

// The stored picture of a Markdown image's target, or nothing (missing, refused).
using PictureResolver = std::function<std::optional<apps::Picture>(const std::string& target)>;

// `zarnOf`: the office text for the viewer ("write", "deck" or "sheet"), ending in one newline
// (empty for a sheet without a table).
std::string zarnOf(std::string_view markdown, std::string_view viewer,
                   const PictureResolver& resolve);

// `headValue`: the value of `key` in a front matter block, unquoted; empty when missing.
std::string headValue(std::string_view block, std::string_view key);

// `sheetOf`: the first Markdown table as the sheet's office text; empty without one.
std::string sheetOf(std::string_view markdown);

// A table line's cells (the leading "|" and one trailing "|" already removed): "|" separates
// unless escaped, escapes are kept, cells are trimmed.
std::vector<std::string> splitCells(std::string_view row);

}  // namespace fz
