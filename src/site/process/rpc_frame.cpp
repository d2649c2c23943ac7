/*
 * Frames text messages, with optional raw bytes, on a stream socket. writeFrame builds a 4-byte
 * big-endian length followed by the body, and a zero byte and the raw bytes when there are any. It
 * sends the whole frame in a loop that rides out partial sends. readFrame reads the length,
 * rejects zero or oversized lengths, and reads exactly that many bytes. splitFrame then separates
 * text from bytes at the first zero byte.
 */
#include "site/process/rpc_frame.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace fz {
namespace {

// Reads exactly `size` bytes; false at the end of the stream or on an error (errno set, or
// 0 at the end).
bool readAll(int fd, char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno 0 tells readFrame that the stream ended cleanly, which it reports as "closed" rather
      // than a system error.
      if (n == 0) errno = 0;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string writeFrame(int fd, std::string_view body, std::string_view bytes) {
  // The length covers the text, plus the zero separator and bytes when present: 10 bytes of text
  // with 5 raw bytes gives 16.
  const size_t length = body.size() + (bytes.empty() ? 0 : 1 + bytes.size());
  if (length > kMaxFrame) return "frame too large";
  const uint32_t size = static_cast<uint32_t>(length);
  std::string frame;
  frame.reserve(4 + length);
  frame.push_back(static_cast<char>(size >> 24));
  frame.push_back(static_cast<char>(size >> 16));
  frame.push_back(static_cast<char>(size >> 8));
  frame.push_back(static_cast<char>(size));
  frame.append(body);
  if (!bytes.empty()) {
    frame.push_back('\0');
    frame.append(bytes);
  }
  const char* data = frame.data();
  size_t left = frame.size();
  while (left > 0) {
    // A send may write only part of the frame; the loop advances through the rest, retrying on
    // EINTR.
    ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::strerror(errno);
    data += n;
    left -= static_cast<size_t>(n);
  }
  return "";
}

FrameParts splitFrame(std::string_view body) {
  size_t zero = body.find('\0');
  // With no zero byte the whole frame is text, so frames written without bytes split cleanly.
  if (zero == std::string_view::npos) return {body, {}};
  return {body.substr(0, zero), body.substr(zero + 1)};
}

FrameRead readFrame(int fd) {
  unsigned char head[4];
  if (!readAll(fd, reinterpret_cast<char*>(head), sizeof head))
    return {std::nullopt, errno == 0 ? "closed" : std::strerror(errno)};
  const size_t size =
      (size_t{head[0]} << 24) | (size_t{head[1]} << 16) | (size_t{head[2]} << 8) | size_t{head[3]};
  // Zero is refused because writers never send an empty frame; a larger length than kMaxFrame is
  // refused before allocating.
  if (size == 0) return {std::nullopt, "empty frame"};
  if (size > kMaxFrame) return {std::nullopt, "frame too large"};
  std::string body(size, '\0');
  if (!readAll(fd, body.data(), size))
    return {std::nullopt, errno == 0 ? "closed" : std::strerror(errno)};
  return {std::move(body), ""};
}

}  // namespace fz
