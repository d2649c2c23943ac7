/*
 * Plans an HTTP reply for a file without reading it: a status, headers, and a list of body pieces.
 * Each piece is either literal text or a byte range of the file. planFileReply first answers a
 * conditional GET or HEAD with 304, then parses any Range header, which is honoured only when
 * If-Range allows. It then chooses a whole-file 200, a single-range 206, or a multipart/byteranges
 * 206 whose part headers are text pieces. The Content-Length it sets is the sum of all pieces, so
 * the writer must send every piece in order.
 */
#include "web/file_reply.h"

#include <charconv>

namespace fz {
namespace http = boost::beast::http;

namespace {

// Every range parseRanges keeps has a length of at least 1.
struct ByteRange {
  uint64_t start = 0;
  uint64_t length = 0;
};

// The ranges asked for: nothing when the header is malformed; an empty list when none of
// them overlaps the file.
std::optional<std::vector<ByteRange>> parseRanges(std::string_view header, uint64_t size) {
  // Only the bytes unit is understood; any other unit makes the header malformed.
  constexpr std::string_view kPrefix = "bytes=";
  if (!header.starts_with(kPrefix)) return std::nullopt;
  header.remove_prefix(kPrefix.size());
  auto number = [](std::string_view text) -> std::optional<uint64_t> {
    uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  };
  auto trim = [](std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
      text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
      text.remove_suffix(1);
    return text;
  };
  std::vector<ByteRange> ranges;
  bool any = false;
  // from may run one past the end, so a last item with no comma after it is still read; empty
  // items from ",," or stray commas are skipped.
  for (size_t from = 0; from <= header.size();) {
    size_t comma = std::min(header.find(',', from), header.size());
    std::string_view item = trim(header.substr(from, comma - from));
    from = comma + 1;
    if (item.empty()) continue;
    any = true;
    size_t dash = item.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view first = trim(item.substr(0, dash));
    std::string_view last = trim(item.substr(dash + 1));
    if (first.empty()) {  // the last n bytes
      auto n = number(last);
      if (!n) return std::nullopt;
      // Worked: for size 1000, "-200" gives start 800, length 200; "-5000" is clamped to the whole
      // file; "-0" adds nothing.
      uint64_t count = std::min(*n, size);
      if (count > 0) ranges.push_back({size - count, count});
      continue;
    }
    auto start = number(first);
    if (!start) return std::nullopt;
    // An open end such as "500-" runs to the last byte. On an empty file every start is past the
    // end and is skipped below.
    uint64_t end = size == 0 ? 0 : size - 1;
    if (!last.empty()) {
      auto stop = number(last);
      // A reversed item such as "5-3" makes the whole header malformed, not just that item.
      if (!stop || *stop < *start) return std::nullopt;
      end = std::min(*stop, end);
    }
    // Worked: for size 1000, "900-1999" gives 900 to 999, length 100; "1000-" overlaps nothing and
    // is dropped, which may leave the list empty.
    if (*start >= size) continue;  // past the end: no overlap
    ranges.push_back({*start, end - *start + 1});
  }
  // A header of only commas or blanks has no items and counts as malformed.
  if (!any) return std::nullopt;
  return ranges;
}

std::string contentRange(const ByteRange& range, uint64_t size) {
  return "bytes " + std::to_string(range.start) + "-" +
         std::to_string(range.start + range.length - 1) + "/" + std::to_string(size);
}

bool notModifiedSince(const HttpRequest& request, time_t modified) {
  if (request.method() != http::verb::get && request.method() != http::verb::head) return false;
  // No entity tag is compared here, so the mere presence of If-None-Match rules out a 304; a
  // modified time of 0 or less counts as unknown.
  if (request.find(http::field::if_none_match) != request.end()) return false;
  auto it = request.find(http::field::if_modified_since);
  if (it == request.end() || modified <= 0) return false;
  auto since = parseHttpDate(toStd(it->value()));
  // Compared in whole seconds: a file modified at or before the client's date is unchanged.
  return since && modified <= *since;
}

// If-Range holds a date: the ranges apply only when it is the file's modification time.
bool rangesApply(const HttpRequest& request, time_t modified) {
  // Without If-Range the ranges always apply. A value that does not parse as a date, or a
  // different date, sends the whole file instead.
  auto it = request.find(http::field::if_range);
  if (it == request.end()) return true;
  auto date = parseHttpDate(toStd(it->value()));
  return date && *date == modified;
}

}  // namespace

// gmtime_r counts weekday and month from 0, so they index the name tables directly. The result is
// a three-letter day, a two-digit day, a month name, a four-digit year, the time, and GMT.
std::string httpDate(time_t when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&when, &tm);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return text;
}

std::optional<time_t> parseHttpDate(std::string_view text) {
  // The copy gives strptime the terminating NUL a string_view lacks; any text left after the
  // format rejects the date, and timegm reads the fields as UTC.
  std::string copy(text);
  std::tm tm{};
  const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (!end || *end != '\0') return std::nullopt;
  return timegm(&tm);
}

FileReply planFileReply(const HttpRequest& request, uint64_t size, time_t modified,
                        std::string_view contentType, const std::string& boundary) {
  FileReply reply;
  auto& head = reply.head;
  head.version(request.version());
  head.set(http::field::accept_ranges, "bytes");
  if (modified > 0) head.set(http::field::last_modified, httpDate(modified));
  // A 304 goes out with no body and no Content-Length.
  if (notModifiedSince(request, modified)) {
    head.result(http::status::not_modified);
    head.erase(http::field::content_length);
    return reply;
  }
  std::vector<ByteRange> ranges;
  auto rangeHeader = request.find(http::field::range);
  if (rangeHeader != request.end() && rangesApply(request, modified)) {
    auto asked = parseRanges(toStd(rangeHeader->value()), size);
    if (!asked || asked->empty()) {
      head.result(http::status::range_not_satisfiable);
      head.set(http::field::content_range, "bytes */" + std::to_string(size));
      head.set(http::field::content_type, "text/plain; charset=utf-8");
      head.content_length(0);
      return reply;
    }
    uint64_t total = 0;
    for (const ByteRange& range : *asked)
      total += range.length;
    // More than kMaxRanges ranges, or lengths adding up to more than the file (overlaps or
    // repeats), fall back to a whole-file 200 rather than a refusal.
    if (asked->size() <= kMaxRanges && total <= size) ranges = std::move(*asked);
  }
  uint64_t length = 0;
  if (ranges.empty()) {
    head.result(http::status::ok);
    head.set(http::field::content_type, toBeast(contentType));
    // The whole file as one piece: no text, offset 0, length size.
    reply.pieces.push_back({"", 0, size});
    length = size;
  } else if (ranges.size() == 1) {
    head.result(http::status::partial_content);
    head.set(http::field::content_type, toBeast(contentType));
    head.set(http::field::content_range, contentRange(ranges[0], size));
    reply.pieces.push_back({"", ranges[0].start, ranges[0].length});
    length = ranges[0].length;
  } else {
    head.result(http::status::partial_content);
    head.set(http::field::content_type, "multipart/byteranges; boundary=" + boundary);
    for (const ByteRange& range : ranges) {
      std::string part = "\r\n--" + boundary + "\r\nContent-Type: " + std::string(contentType) +
                         "\r\nContent-Range: " + contentRange(range, size) + "\r\n\r\n";
      // Text and bytes are counted together: two 100-byte ranges with 90-byte part headers and a
      // 12-byte closing line total 2 × 190 + 12 = 392.
      length += part.size() + range.length;
      reply.pieces.push_back({std::move(part), 0, 0});
      reply.pieces.push_back({"", range.start, range.length});
    }
    std::string end = "\r\n--" + boundary + "--\r\n";
    length += end.size();
    reply.pieces.push_back({std::move(end), 0, 0});
  }
  head.content_length(length);
  // HEAD keeps every header, Content-Length included, but sends no pieces.
  if (request.method() == http::verb::head) reply.pieces.clear();
  // An empty file has no bytes to send.
  std::erase_if(reply.pieces,
                [](const BodyPiece& piece) { return piece.text.empty() && piece.length == 0; });
  return reply;
}

}  // namespace fz
