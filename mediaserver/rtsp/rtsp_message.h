// RTSP/1.0 requests (RFC 2326): parsing what clients send, writing what we answer.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fz::mediaserver {

struct RtspRequest {
  std::string method;
  std::string uri;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Header lookup ignores case; nothing when absent.
  std::optional<std::string_view> header(std::string_view name) const;
};

struct RtspParse {
  enum class Status { complete, incomplete, invalid };
  Status status = Status::incomplete;
  RtspRequest request;
  size_t consumed = 0;  // bytes of the buffer the request took (complete only)
  std::string error;    // why the request is invalid

  static constexpr size_t kMaxHeaderBytes = 16 * 1024;
  static constexpr size_t kMaxBodyBytes = 64 * 1024;
  static constexpr size_t kMaxHeaders = 64;

  // Parses one request from the start of the buffer.
  static RtspParse parse(std::span<const uint8_t> buffer);
};

struct RtspResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::string serialize() const;
};

std::string_view rtspReason(int status);

// The path of an rtsp:// URI without its leading slash, query and trailing slash
// ("rtsp://127.0.0.1:8554/live/trackID=0?x" gives "live/trackID=0").
std::optional<std::string> rtspUriPath(std::string_view uri);

// Values of a Transport header (RFC 2326 section 12.39) that matter to us.
struct TransportSpec {
  bool tcp = false;
  bool unicast = true;
  int channelRtp = -1;
  int channelRtcp = -1;
  bool record = false;
};
std::optional<TransportSpec> parseTransport(std::string_view header);

}  // namespace fz::mediaserver
