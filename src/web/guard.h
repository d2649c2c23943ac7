// The party key guard: the first path segment must be the party key.
#pragma once

#include <cstdint>
#include <string_view>

#include "web/http_types.h"

namespace fz {

// Request body limits, chosen by how the request path ends.
inline constexpr uint64_t kPictureBodyLimit = 10'485'760;  // ".../img"
inline constexpr uint64_t kReadBodyLimit = 33'554'432;     // ".../read"
inline constexpr uint64_t kDefaultBodyLimit = 65'536;
inline constexpr uint64_t kLargestBodyLimit = kReadBodyLimit;

// Paths longer than this are refused before they reach the router.
inline constexpr size_t kMaxPathBytes = 4096;

// Sets Cache-Control, X-Robots-Tag and Referrer-Policy, which every answer carries.
void setFixedHeaders(boost::beast::http::fields& headers);

// The body limit for a request target (the query, if any, is ignored).
uint64_t bodyLimitFor(std::string_view target);

// Whether `segment` equals `key`, compared in constant time for equal lengths. An empty key
// matches nothing.
bool keyMatches(std::string_view segment, std::string_view key);

// Whether the request's first path segment is the party key.
bool passesGuard(std::string_view target, std::string_view key);

}  // namespace fz
