// Frames between the application and its site process: a 4-byte big-endian length, then that
// many bytes of JSON text. A frame may carry raw bytes beside its text (a picture, say, which
// would grow by a third as base64 and cost a JSON scan on each side): the text, a zero byte,
// then the bytes. JSON text never holds a raw zero byte, so the first one splits the two.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fz {

// The largest frame either side sends or accepts: a kept activity state of 64 MiB in base64
// with room to spare.
inline constexpr size_t kMaxFrame = 96u << 20;

// Writes one frame to a stream socket, with `bytes` beside the text when there are any; an
// error text, empty on success.
std::string writeFrame(int fd, std::string_view body, std::string_view bytes = {});

// A frame's text and the raw bytes beside it (empty when it has none).
struct FrameParts {
  std::string_view text;
  std::string_view bytes;
};
FrameParts splitFrame(std::string_view body);

// One frame read from a stream socket, or why there is none: "closed" at the end of the
// stream, "frame too large", "empty frame", or the system's error.
struct FrameRead {
  std::optional<std::string> body;
  std::string error;
};
FrameRead readFrame(int fd);

}  // namespace fz
