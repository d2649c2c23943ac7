// Text helpers of the games: comparing guesses, showing times, writing slide decks.
#pragma once

#include <string>
#include <string_view>

#include "apps/picture.h"

namespace fz::apps {

// `Normal`: the text in lower case with only the letters a to z kept; blanks, digits,
// punctuation and every letter outside a to z (accented ones too) are dropped.
std::string Normal(std::string_view text);

// `clock`: whole seconds as "m:ss" below an hour, else "h:mm:ss". Negative and NaN times
// show as 0:00; times beyond any film are held at a bound.
std::string clock(double seconds);

// Every run of white space (Unicode's, as in U+00A0 or U+2028 too) as one blank, with none
// at either end.
std::string collapseSpace(std::string_view text);

// `EscapeLine`: the text on one line (white space collapsed) with a backslash before each
// of \ * _ ` { [ < ~ = + so that the document converter's markdown reads it literally.
std::string EscapeLine(std::string_view text);

// `ImageFence`: the fenced block that the document converter turns into the picture:
// "```image {alt=\"…\" w=… h=…}", the picture's reference, "```", each on its own line. The
// alt text has its white space collapsed and double quotes turned into single ones.
std::string ImageFence(const Picture& picture, std::string_view alt);

}  // namespace fz::apps
