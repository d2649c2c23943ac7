// Voice names of the call activity: who may publish to which media server path.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fz {

// Whether the text is exactly 32 characters of 0-9 and a-f.
bool isVoiceName(std::string_view text);

// The public voice name of a caller's secret: the first 16 bytes of the SHA-256 of a fixed
// prefix followed by the secret, as 32 lower-case hexadecimal digits. Nothing unless the
// secret itself is 32 lower-case hexadecimal digits. The call activity names its voices with
// this same function, so a voice can only be published by whoever holds its secret.
std::optional<std::string> callName(std::string_view secret);

}  // namespace fz
