// Upper and lower case of UTF-8 texts, for titles, labels and language names.
#pragma once

#include <string>
#include <string_view>

namespace fz {

// Texts that are not valid UTF-8 have only their ASCII letters changed.
std::string lowerText(std::string_view text);
std::string upperText(std::string_view text);

// The first character in upper case, the rest as it was.
std::string upperFirst(std::string_view text);

bool equalIgnoringCase(std::string_view a, std::string_view b);

}  // namespace fz
