/*
 * Parses RTSP requests from a buffer that may hold only part of one, writes responses, and
 * extracts the URI path and Transport values that sessions need. parse() first looks for the blank
 * line: without it the result is incomplete, or invalid when the text is already too long or does
 * not start like a method. With it, the request line and headers are split, Content-Length is
 * read, and the request becomes complete only once the whole body is in the buffer, with consumed
 * telling the caller how many bytes to drop. Header names compare without case and values are
 * trimmed.
 */
#include "mediaserver/rtsp/rtsp_message.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace fz::mediaserver {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Sizes are compared first so std::equal never reads past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  // A stray carriage return is trimmed along with trailing blanks.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool isToken(std::string_view text) {
  // Methods may only use upper-case letters and underscores, as in GET_PARAMETER.
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; });
}

RtspParse invalid(std::string error) {
  RtspParse result;
  result.status = RtspParse::Status::invalid;
  result.error = std::move(error);
  return result;
}

}  // namespace

std::optional<std::string_view> RtspRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

RtspParse RtspParse::parse(std::span<const uint8_t> buffer) {
  std::string_view text(reinterpret_cast<const char*>(buffer.data()), buffer.size());
  size_t headerEnd = text.find("\r\n\r\n");
  if (headerEnd == std::string_view::npos) {
    if (text.size() > kMaxHeaderBytes) return invalid("request header too large");
    // A request line must start with an upper-case method; fail early on garbage.
    for (char c : text.substr(0, std::min<size_t>(text.size(), 16))) {
      // The check stops at the first space, so the URI and version of a request line still
      // arriving are not looked at.
      if (c == ' ') break;
      if (!(c >= 'A' && c <= 'Z') && c != '_') return invalid("not an RTSP request");
    }
    // A default RtspParse has status incomplete, asking the caller to wait for more bytes.
    return {};
  }
  if (headerEnd > kMaxHeaderBytes) return invalid("request header too large");

  RtspParse result;
  std::string_view head = text.substr(0, headerEnd);
  size_t lineEnd = head.find("\r\n");
  std::string_view requestLine = head.substr(0, lineEnd);
  size_t firstSpace = requestLine.find(' ');
  size_t lastSpace = requestLine.rfind(' ');
  if (firstSpace == std::string_view::npos || firstSpace == lastSpace) {
    return invalid("malformed request line");
  }
  result.request.method = std::string(requestLine.substr(0, firstSpace));
  result.request.uri = std::string(requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1));
  std::string_view version = requestLine.substr(lastSpace + 1);
  if (!isToken(result.request.method)) return invalid("malformed method");
  if (version != "RTSP/1.0") return invalid("unsupported RTSP version");
  if (result.request.uri.empty() || result.request.uri.find(' ') != std::string::npos) {
    return invalid("malformed request URI");
  }

  // A head that is only the request line has no CRLF, so the header loop starts at the end and
  // reads nothing.
  size_t at = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
  while (at < head.size()) {
    size_t end = head.find("\r\n", at);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(at, end - at);
    // On the last line this steps past head.size(), which ends the loop.
    at = end + 2;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return invalid("malformed header");
    // Checked before adding, so at most kMaxHeaders headers are kept.
    if (result.request.headers.size() >= kMaxHeaders) return invalid("too many headers");
    result.request.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                        std::string(trim(line.substr(colon + 1))));
  }

  size_t bodyLength = 0;
  if (auto length = result.request.header("Content-Length")) {
    auto [end, error] =
        std::from_chars(length->data(), length->data() + length->size(), bodyLength);
    // from_chars must take the whole value, so "12x" is refused, and "-1" fails because the target
    // is unsigned.
    if (error != std::errc() || end != length->data() + length->size()) {
      return invalid("malformed Content-Length");
    }
    if (bodyLength > kMaxBodyBytes) return invalid("request body too large");
  }
  size_t total = headerEnd + 4 + bodyLength;
  // The body has not fully arrived; the caller retries with more bytes and the head is parsed
  // again from the start.
  if (text.size() < total) return {};
  result.request.body = std::string(text.substr(headerEnd + 4, bodyLength));
  result.consumed = total;
  result.status = Status::complete;
  return result;
}

std::string_view rtspReason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 415:
      return "Unsupported Media Type";
    case 451:
      return "Parameter Not Understood";
    case 454:
      return "Session Not Found";
    case 455:
      return "Method Not Valid in This State";
    case 459:
      return "Aggregate Operation Not Allowed";
    case 461:
      return "Unsupported Transport";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "RTSP Version Not Supported";
  }
  // Codes missing from the table still get a reason phrase.
  return "Error";
}

std::string RtspResponse::serialize() const {
  std::string out = fmt::format("RTSP/1.0 {} {}\r\n", status, rtspReason(status));
  for (const auto& [key, value] : headers)
    out += fmt::format("{}: {}\r\n", key, value);
  // Content-Length is written here from the body itself, and only when the body is not empty.
  if (!body.empty()) out += fmt::format("Content-Length: {}\r\n", body.size());
  out += "\r\n";
  out += body;
  return out;
}

std::optional<std::string> rtspUriPath(std::string_view uri) {
  constexpr std::string_view scheme = "rtsp://";
  std::string_view rest = uri;
  if (rest.size() >= scheme.size() && equalsIgnoringCase(rest.substr(0, scheme.size()), scheme)) {
    rest.remove_prefix(scheme.size());
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::string();
    rest.remove_prefix(slash);
  } else if (rest.empty() || rest.front() != '/') {
    return std::nullopt;
  }
  if (size_t query = rest.find('?'); query != std::string_view::npos) rest = rest.substr(0, query);
  while (!rest.empty() && rest.front() == '/')
    rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '/')
    rest.remove_suffix(1);
  return std::string(rest);
}

std::optional<TransportSpec> parseTransport(std::string_view header) {
  // Several comma-separated alternatives may be offered; take the first one we can serve,
  // otherwise describe the first.
  std::optional<TransportSpec> first;
  size_t start = 0;
  // The <= test lets an empty header, or the part after a trailing comma, be read as one empty
  // option, which is invalid and skipped.
  while (start <= header.size()) {
    size_t comma = header.find(',', start);
    std::string_view option = header.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    TransportSpec offered;
    bool valid = false;
    size_t at = 0;
    while (at <= option.size()) {
      size_t semi = option.find(';', at);
      std::string_view part = trim(
          option.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at));
      // Any profile starting with RTP/AVP makes the option usable, but only the exact text
      // RTP/AVP/TCP counts as TCP.
      if (part.rfind("RTP/AVP", 0) == 0) {
        valid = true;
        offered.tcp = part == "RTP/AVP/TCP";
      } else if (part == "multicast") {
        offered.unicast = false;
      } else if (part.rfind("interleaved=", 0) == 0) {
        // 12 is the length of "interleaved=".
        std::string_view channels = part.substr(12);
        int a = -1, b = -1;
        auto dash = channels.find('-');
        auto first = channels.substr(0, dash);
        auto [end1, error1] = std::from_chars(first.data(), first.data() + first.size(), a);
        // A bad interleaved value refuses the whole header, not just this option; the RTP channel
        // stops at 254 so that channel + 1 still fits a byte, e.g. "interleaved=4" gives 4 and 5.
        if (error1 != std::errc() || a < 0 || a > 254) return std::nullopt;
        if (dash != std::string_view::npos) {
          auto second = channels.substr(dash + 1);
          auto [end2, error2] = std::from_chars(second.data(), second.data() + second.size(), b);
          if (error2 != std::errc() || b < 0 || b > 255) return std::nullopt;
        } else {
          b = a + 1;
        }
        offered.channelRtp = a;
        offered.channelRtcp = b;
      } else if (part == "mode=record" || part == "mode=\"record\"" || part == "mode=RECORD") {
        offered.record = true;
      }
      if (semi == std::string_view::npos) break;
      at = semi + 1;
    }
    if (valid) {
      // The first TCP option wins at once; otherwise the first valid option is kept so the caller
      // can see what was asked for.
      if (offered.tcp) return offered;
      if (!first) first = offered;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return first;
}

}  // namespace fz::mediaserver
