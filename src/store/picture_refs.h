// Finding the pictures a kept state refers to.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fz {

// Every id that appears in `text` as "asset:" followed by 16 lower-case hexadecimal digits
// and a word boundary, in order of appearance (repeats included).
std::vector<std::string> referencedPictures(std::string_view text);

}  // namespace fz
