// Answering a request for a file with byte ranges and conditional requests: a pure plan of
// the answer's header and of the pieces its body is made of (text, or bytes of the file),
// worked out from the request, the file's size and its modification time.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/http_types.h"

namespace fz {

// One piece of an answer's body: `text` when it is not empty, else `length` bytes of the file
// from `offset`.
struct BodyPiece {
  std::string text;
  uint64_t offset = 0;
  uint64_t length = 0;
};

struct FileReply {
  boost::beast::http::response<boost::beast::http::empty_body> head;  // Content-Length set
  std::vector<BodyPiece> pieces;                                      // empty for HEAD, 304 and 416
};

// More ranges than this, or ranges adding up to more than the file, get the whole file.
inline constexpr size_t kMaxRanges = 16;

// `boundary` separates the parts of a multi-range answer (tests pass a fixed one).
FileReply planFileReply(const HttpRequest& request, uint64_t size, time_t modified,
                        std::string_view contentType, const std::string& boundary);

// "Sun, 06 Nov 1994 08:49:37 GMT", and back (nothing for anything else).
std::string httpDate(time_t when);
std::optional<time_t> parseHttpDate(std::string_view text);

}  // namespace fz
