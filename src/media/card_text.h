// Fitting texts onto the encoder's cards.
#pragma once

#include <string>
#include <string_view>

namespace fz {

// The number of Unicode code points of a UTF-8 text (stray bytes count one each).
size_t codePoints(std::string_view text);

// The text itself when it has at most `most` code points; otherwise its first `most` - 1
// followed by "…".
std::string cutText(std::string_view text, size_t most);

// The font size that fits a text of `length` code points into `width` pixels of a
// monospaced font (a character is about 0.6 of the size wide), within [smallest, largest].
int fitFontSize(int width, size_t length, int smallest, int largest);

}  // namespace fz
