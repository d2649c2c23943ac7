// Frames between the application and its site process: a 4-byte big-endian length, then that
// many bytes of JSON text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fz {

// The largest frame either side sends or accepts: a kept activity state of 64 MiB in base64
// with room to spare.
inline constexpr size_t kMaxFrame = 96u << 20;

// Writes one frame to a stream socket; an error text, empty on success.
std::string writeFrame(int fd, std::string_view body);

// One frame read from a stream socket, or why there is none: "closed" at the end of the
// stream, "frame too large", "empty frame", or the system's error.
struct FrameRead {
  std::optional<std::string> body;
  std::string error;
};
FrameRead readFrame(int fd);

}  // namespace fz
