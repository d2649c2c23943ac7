// Splitting a request target into decoded path segments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fz {

// The decoded segments of the target's path: "/k/assets/host.js?x=1" gives {"k", "assets",
// "host.js"}, and a trailing slash gives a last empty segment ("/k/" gives {"k", ""}).
// Nothing for a path that does not begin with "/", is longer than the limit, has an empty
// segment before its end ("//"), a "." or ".." segment, a bad percent escape, or a segment
// that decodes to a slash or a NUL byte: such paths reach no route.
std::optional<std::vector<std::string>> splitPath(std::string_view target);

// The raw (still encoded) query of a target, without the "?"; empty when there is none.
std::string_view queryOf(std::string_view target);

// The decoded value of the first `name` parameter of a raw query ("+" is a blank); empty when
// it is missing or badly escaped.
std::string queryValue(std::string_view query, std::string_view name);

// Percent-decodes one component; nothing for a bad escape.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace fz
