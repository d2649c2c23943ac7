// The font drawn on the encoder's cards.
#pragma once

#include <string>

namespace fz {

// The monospaced font file fontconfig matches (DejaVu Sans Mono on Debian), found once per
// run; the DejaVu file where fontconfig answers nothing usable.
const std::string& cardFont();

// The font file named by fontconfig's answer, or the fallback when the answer is no file, or
// a path with characters that an unquoted filter option can't carry.
std::string chooseCardFont(const std::string& fontconfigAnswer, const std::string& fallback);

}  // namespace fz
