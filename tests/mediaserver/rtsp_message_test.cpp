/*
 * Tests the RTSP message layer. RtspParse::parse reads a byte buffer and reports whether the
 * message is complete, incomplete or invalid, plus how many bytes it used.
 * RtspResponse::serialize, rtspUriPath and parseTransport are each checked against sample text.
 */
#include "mediaserver/rtsp/rtsp_message.h"

#include <gtest/gtest.h>

namespace fz::mediaserver {
namespace {

// Hands the parser the text's bytes without copying them.
RtspParse parse(std::string_view text) {
  return RtspParse::parse({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

TEST(RtspMessageTest, ParsesARequestWithBody) {
  std::string text =
      "ANNOUNCE rtsp://127.0.0.1:8554/live RTSP/1.0\r\nCSeq: 2\r\ncontent-type: application/sdp\r\n"
      "Content-Length: 5\r\n\r\nv=0\r\nOPTIONS";
  auto result = parse(text);
  ASSERT_EQ(result.status, RtspParse::Status::complete);
  EXPECT_EQ(result.request.method, "ANNOUNCE");
  EXPECT_EQ(result.request.uri, "rtsp://127.0.0.1:8554/live");
  // Header names match whatever their case.
  EXPECT_EQ(result.request.header("Content-Type"), "application/sdp");
  EXPECT_EQ(result.request.header("cseq"), "2");
  EXPECT_EQ(result.request.body, "v=0\r\n");
  // Content-Length 5 takes exactly the body v=0 and its line end. The trailing OPTIONS starts a
  // next request, so its 7 bytes are left unconsumed.
  EXPECT_EQ(result.consumed, text.size() - 7);
}

TEST(RtspMessageTest, WaitsForTheRestOfARequest) {
  // Headers without the closing blank line, and a body shorter than its Content-Length, both mean
  // waiting for more bytes.
  EXPECT_EQ(parse("OPTIONS rtsp://x/ RTSP/1.0\r\nCSeq: 1\r\n").status,
            RtspParse::Status::incomplete);
  EXPECT_EQ(parse("OPTIONS rtsp://x/ RTSP/1.0\r\nContent-Length: 4\r\n\r\nab").status,
            RtspParse::Status::incomplete);
}

TEST(RtspMessageTest, RefusesBrokenRequests) {
  // A header line of 20000 bytes with no end, and a 10 MB body, must both be refused rather than
  // waited for.
  std::string huge = "OPTIONS rtsp://x/ RTSP/1.0\r\nX: " + std::string(20000, 'a');
  std::string bigBody = "ANNOUNCE rtsp://x/ RTSP/1.0\r\nContent-Length: 10000000\r\n\r\n";
  for (const std::string& text :
       {std::string("\x16\x03\x01garbage"), std::string("GET / HTTP/1.1\r\n\r\n"),
        std::string("OPTIONS\r\n\r\n"),
        std::string("OPTIONS rtsp://x/ RTSP/1.0\r\nnocolon\r\n\r\n"),
        std::string("OPTIONS rtsp://x/ RTSP/1.0\r\nContent-Length: -1\r\n\r\n"), huge, bigBody}) {
    EXPECT_EQ(parse(text).status, RtspParse::Status::invalid) << text.substr(0, 40);
  }
}

TEST(RtspMessageTest, SerializesResponses) {
  RtspResponse response{200, {{"CSeq", "3"}}, "v=0\r\n"};
  // Content-Length is added only when there is a body, and the reason phrase follows from the
  // status code.
  EXPECT_EQ(response.serialize(), "RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: 5\r\n\r\nv=0\r\n");
  EXPECT_EQ((RtspResponse{461, {}, {}}).serialize(), "RTSP/1.0 461 Unsupported Transport\r\n\r\n");
}

TEST(RtspMessageTest, TakesThePathOutOfTheUri) {
  EXPECT_EQ(rtspUriPath("rtsp://127.0.0.1:8554/live"), "live");
  EXPECT_EQ(rtspUriPath("rtsp://127.0.0.1:8554/live/"), "live");
  // The query is dropped, but a track suffix stays part of the path.
  EXPECT_EQ(rtspUriPath("rtsp://127.0.0.1:8554/live/trackID=1?x=1"), "live/trackID=1");
  EXPECT_EQ(rtspUriPath("/live"), "live");
  EXPECT_FALSE(rtspUriPath("http:x"));
}

TEST(RtspMessageTest, ReadsTransports) {
  auto tcp = parseTransport("RTP/AVP/TCP;unicast;interleaved=2-3;mode=record");
  ASSERT_TRUE(tcp);
  EXPECT_TRUE(tcp->tcp);
  EXPECT_EQ(tcp->channelRtp, 2);
  EXPECT_EQ(tcp->channelRtcp, 3);
  EXPECT_TRUE(tcp->record);
  auto udp = parseTransport("RTP/AVP;unicast;client_port=5000-5001");
  ASSERT_TRUE(udp);
  EXPECT_FALSE(udp->tcp);
  // Of the comma-separated choices, the TCP one is taken here.
  auto choice = parseTransport("RTP/AVP;unicast;client_port=5000-5001,RTP/AVP/TCP;interleaved=0-1");
  ASSERT_TRUE(choice);
  EXPECT_TRUE(choice->tcp);
  // Interleaved channels are single bytes, so 999 cannot be one.
  EXPECT_FALSE(parseTransport("RTP/AVP/TCP;interleaved=999-1000"));
  EXPECT_FALSE(parseTransport("nonsense"));
}

}  // namespace
}  // namespace fz::mediaserver
