// Answers for a file with byte ranges and conditional requests, worked out without sockets.
#include <gtest/gtest.h>

#include "web/file_reply.h"

namespace fz {
namespace {

namespace http = boost::beast::http;

constexpr uint64_t kSize = 1000;
constexpr time_t kModified = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT

HttpRequest get(std::vector<std::pair<http::field, std::string>> headers,
                http::verb method = http::verb::get) {
  // The 11 is Beast's encoding of HTTP/1.1.
  HttpRequest request{method, "/k/doc/1", 11};
  for (auto& [field, value] : headers)
    request.set(field, value);
  return request;
}

// The body pieces written compactly: "t" for a text piece, "offset+length" for file bytes.
std::string pieces(const FileReply& reply) {
  std::string out;
  for (const BodyPiece& piece : reply.pieces) {
    // Pieces with text are multipart headers or the closing line; pieces without text are byte
    // spans of the file.
    if (!out.empty()) out += " ";
    out += piece.text.empty() ? std::to_string(piece.offset) + "+" + std::to_string(piece.length)
                              : "t";
  }
  return out;
}

std::string header(const FileReply& reply, http::field field) {
  auto it = reply.head.find(field);
  // A missing header reads as "", so cases expect "" where no header should be sent.
  return it == reply.head.end() ? "" : std::string(it->value());
}

struct RangeCase {
  std::string name;
  std::string range;
  unsigned status;
  std::string contentRange;
  std::string pieces;
  uint64_t length;
};

class Ranges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(Ranges, AnswerAsAsked) {
  const RangeCase& c = GetParam();
  std::vector<std::pair<http::field, std::string>> headers;
  if (!c.range.empty()) headers.emplace_back(http::field::range, c.range);
  // The arguments after the request are file size, modification time, content type and the
  // multipart boundary.
  FileReply reply = planFileReply(get(headers), kSize, kModified, "application/pdf", "BOUND");
  EXPECT_EQ(reply.head.result_int(), c.status);
  EXPECT_EQ(header(reply, http::field::content_range), c.contentRange);
  EXPECT_EQ(pieces(reply), c.pieces);
  EXPECT_EQ(header(reply, http::field::content_length), std::to_string(c.length));
  // Accept-Ranges is expected on every answer, the 416 cases included.
  EXPECT_EQ(header(reply, http::field::accept_ranges), "bytes");
}

// Builds n five-byte ranges ten bytes apart; many(2) is "bytes=0-4,10-14".
std::string many(int n) {
  std::string range = "bytes=";
  for (int i = 0; i < n; ++i)
    range += (i ? "," : "") + std::to_string(i * 10) + "-" + std::to_string(i * 10 + 4);
  return range;
}

// The length of a two-part answer: each part's header, its bytes, and the closing line.
uint64_t twoParts() {
  // Each part starts with CRLF, the boundary line and its own Content-Type and Content-Range
  // headers.
  auto part = [](const std::string& range) {
    return std::string("\r\n--BOUND\r\nContent-Type: application/pdf\r\nContent-Range: bytes " +
                       range + "/1000\r\n\r\n")
        .size();
  };
  // Both parts are 10 bytes long, "0-9" and "-10" resolving to 990-999, followed by the closing
  // boundary.
  return part("0-9") + 10 + part("990-999") + 10 + std::string("\r\n--BOUND--\r\n").size();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ranges,
    ::testing::Values(
        RangeCase{"whole", "", 200, "", "0+1000", 1000},
        RangeCase{"first_bytes", "bytes=0-99", 206, "bytes 0-99/1000", "0+100", 100},
        RangeCase{"open_ended", "bytes=900-", 206, "bytes 900-999/1000", "900+100", 100},
        RangeCase{"suffix", "bytes=-10", 206, "bytes 990-999/1000", "990+10", 10},
        RangeCase{"suffix_over_size", "bytes=-5000", 206, "bytes 0-999/1000", "0+1000", 1000},
        RangeCase{"end_past_size", "bytes=500-5000", 206, "bytes 500-999/1000", "500+500", 500},
        RangeCase{"two", "bytes=0-9, -10", 206, "", "t 0+10 t 990+10 t", twoParts()},
        RangeCase{"one_past_end_dropped", "bytes=0-9,5000-", 206, "bytes 0-9/1000", "0+10", 10},
        RangeCase{"seventeen_get_the_whole", many(17), 200, "", "0+1000", 1000},
        RangeCase{"more_than_the_file", "bytes=0-999,0-999", 200, "", "0+1000", 1000},
        RangeCase{"all_past_end", "bytes=1000-", 416, "bytes */1000", "", 0},
        RangeCase{"backwards", "bytes=50-10", 416, "bytes */1000", "", 0},
        RangeCase{"not_bytes", "lines=0-9", 416, "bytes */1000", "", 0},
        RangeCase{"garbage", "bytes=x-y", 416, "bytes */1000", "", 0},
        RangeCase{"empty_list", "bytes=,", 416, "bytes */1000", "", 0},
        RangeCase{"no_dash", "bytes=12", 416, "bytes */1000", "", 0}),
    [](const auto& info) { return info.param.name; });

TEST(FileReply, SixteenRangesAreSixteenParts) {
  FileReply reply = planFileReply(get({{http::field::range, many(16)}}), kSize, kModified,
                                  "application/pdf", "BOUND");
  EXPECT_EQ(reply.head.result_int(), 206u);
  // 33 pieces are 16 part headers, 16 byte spans and one closing line.
  EXPECT_EQ(reply.pieces.size(), 33u);
  EXPECT_EQ(header(reply, http::field::content_type), "multipart/byteranges; boundary=BOUND");
}

TEST(FileReply, ConditionalRequests) {
  const std::string modified = "Tue, 14 Nov 2023 22:13:20 GMT";
  const std::string earlier = "Tue, 14 Nov 2023 22:13:19 GMT";
  struct Case {
    std::string name;
    std::vector<std::pair<http::field, std::string>> headers;
    unsigned status;
  };
  // An equal If-Modified-Since gives 304 and an earlier or unreadable one gives 200. Any
  // If-None-Match makes the date be ignored. If-Range keeps the range only when it is the exact
  // modification date.
  for (const Case& c : std::vector<Case>{
           {"not modified", {{http::field::if_modified_since, modified}}, 304},
           {"modified since", {{http::field::if_modified_since, earlier}}, 200},
           {"unreadable date", {{http::field::if_modified_since, "yesterday"}}, 200},
           {"etag wins",
            {{http::field::if_modified_since, modified}, {http::field::if_none_match, "\"x\""}},
            200},
           {"if-range same",
            {{http::field::range, "bytes=0-0"}, {http::field::if_range, modified}},
            206},
           {"if-range changed",
            {{http::field::range, "bytes=0-0"}, {http::field::if_range, earlier}},
            200},
           {"if-range etag",
            {{http::field::range, "bytes=0-0"}, {http::field::if_range, "\"x\""}},
            200},
       }) {
    FileReply reply = planFileReply(get(c.headers), kSize, kModified, "application/pdf", "B");
    EXPECT_EQ(reply.head.result_int(), c.status) << c.name;
    // Last-Modified is sent in every case, 304 included.
    EXPECT_EQ(header(reply, http::field::last_modified), modified) << c.name;
    if (c.status == 304) {
      EXPECT_TRUE(reply.pieces.empty()) << c.name;
    }
  }
}

TEST(FileReply, HeadSaysTheLengthAndSendsNothing) {
  // HEAD gets the same status and Content-Length as GET for bytes 10-19 but no body pieces.
  FileReply reply = planFileReply(get({{http::field::range, "bytes=10-19"}}, http::verb::head),
                                  kSize, kModified, "application/pdf", "B");
  EXPECT_EQ(reply.head.result_int(), 206u);
  EXPECT_EQ(header(reply, http::field::content_length), "10");
  EXPECT_TRUE(reply.pieces.empty());
}

TEST(FileReply, AnEmptyFileHasNoBytesToSend) {
  FileReply reply = planFileReply(get({}), 0, kModified, "application/pdf", "B");
  EXPECT_EQ(reply.head.result_int(), 200u);
  EXPECT_TRUE(reply.pieces.empty());
  // In a zero-byte file even byte 0 does not exist, so "bytes=0-" cannot be satisfied.
  EXPECT_EQ(planFileReply(get({{http::field::range, "bytes=0-"}}), 0, kModified, "x", "B")
                .head.result_int(),
            416u);
}

TEST(HttpDate, ReadsWhatItWrites) {
  EXPECT_EQ(httpDate(kModified), "Tue, 14 Nov 2023 22:13:20 GMT");
  EXPECT_EQ(parseHttpDate("Tue, 14 Nov 2023 22:13:20 GMT"), kModified);
  // Parsing refuses text after the date as well as an empty string.
  EXPECT_EQ(parseHttpDate("Tue, 14 Nov 2023 22:13:20 GMT trailing"), std::nullopt);
  EXPECT_EQ(parseHttpDate(""), std::nullopt);
}

}  // namespace
}  // namespace fz
