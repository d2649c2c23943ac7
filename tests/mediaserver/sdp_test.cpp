/*
 * Tests SDP parsing and building. Sdp::parse splits a description into media sections, and
 * readAnnouncedTracks turns those into a StreamDescription with video and audio indexes and the
 * H.264 parameter sets. buildSdp writes a description back for a path, and the round-trip test
 * feeds its output through the same parser to show the two agree.
 */
#include "mediaserver/rtsp/sdp.h"

#include <gtest/gtest.h>

namespace fz::mediaserver {
namespace {

// What ffmpeg announces for the encoder's H.264 + Opus stream.
const char* kFfmpegAnnounce =
    "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=No Name\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "a=tool:libavformat 59.27.100\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1; "
    "sprop-parameter-sets=Z00AH6tAoAt2AiAAAAMAIAAABgHjBlQ=,aO48gA==; "
    "profile-level-id=4D001F\r\na=control:streamid=0\r\n"
    "m=audio 0 RTP/AVP 97\r\nb=AS:128\r\na=rtpmap:97 opus/48000/2\r\na=fmtp:97 sprop-stereo=1\r\n"
    "a=control:streamid=1\r\n";

TEST(SdpTest, ReadsWhatFfmpegAnnounces) {
  auto sdp = Sdp::parse(kFfmpegAnnounce);
  ASSERT_TRUE(sdp);
  ASSERT_EQ(sdp->media.size(), 2u);
  EXPECT_EQ(sdp->media[0].payloadType, 96);
  EXPECT_EQ(sdp->media[0].control, "streamid=0");
  EXPECT_EQ(sdp->media[1].encoding, "opus");
  EXPECT_EQ(sdp->media[1].channels, 2);
  AnnouncedTracks tracks;
  // readAnnouncedTracks returns an empty string on success and an error text otherwise.
  ASSERT_EQ(readAnnouncedTracks(*sdp, tracks), "");
  EXPECT_EQ(tracks.videoIndex, 0);
  EXPECT_EQ(tracks.audioIndex, 1);
  ASSERT_FALSE(tracks.description.sps.empty());
  // The parameter sets come from the fmtp line, and the low five bits confirm an SPS (7) and a PPS
  // (8).
  EXPECT_EQ(tracks.description.sps[0] & 0x1F, 7);
  EXPECT_EQ(tracks.description.pps[0] & 0x1F, 8);
}

TEST(SdpTest, RefusesCodecsWeDoNotCarry) {
  auto sdp = Sdp::parse("v=0\r\nm=audio 0 RTP/AVP 97\r\na=rtpmap:97 MPEG4-GENERIC/44100/2\r\n");
  ASSERT_TRUE(sdp);
  AnnouncedTracks tracks;
  // The error text names the refused codec.
  EXPECT_NE(readAnnouncedTracks(*sdp, tracks).find("MPEG4-GENERIC"), std::string::npos);
  auto empty = Sdp::parse("v=0\r\ns=x\r\n");
  ASSERT_TRUE(empty);
  // A description with no m= lines still parses, but it has no tracks to read.
  EXPECT_EQ(readAnnouncedTracks(*empty, tracks), "the session has no tracks");
}

TEST(SdpTest, RefusesBrokenDescriptions) {
  std::string manyMedia = "v=0\r\n";
  for (int i = 0; i < 40; ++i)
    manyMedia += "m=video 0 RTP/AVP 96\r\n";
  for (const std::string& text :
       {std::string("hello"), std::string("m=video 0 RTP/AVP 96\r\n"),
        std::string("v=0\r\nm=video\r\n"),
        std::string("v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/-5\r\n"), manyMedia,
        "v=0\r\na=" + std::string(5000, 'x') + "\r\n"}) {
    EXPECT_FALSE(Sdp::parse(text)) << text.substr(0, 30);
  }
}

TEST(SdpTest, DescribesAPathSoThatItReadsBack) {
  AnnouncedTracks announced;
  ASSERT_EQ(readAnnouncedTracks(*Sdp::parse(kFfmpegAnnounce), announced), "");
  const StreamDescription& description = announced.description;
  auto sdp = Sdp::parse(buildSdp(description, "live"));
  ASSERT_TRUE(sdp);
  AnnouncedTracks tracks;
  ASSERT_EQ(readAnnouncedTracks(*sdp, tracks), "");
  // buildSdp names its tracks trackID=0 and trackID=1, whatever controls the publisher announced.
  EXPECT_EQ(sdp->media[0].control, "trackID=0");
  EXPECT_EQ(sdp->media[1].control, "trackID=1");
  // profile-level-id is carried over as the publisher announced it.
  EXPECT_EQ(fmtpValue(sdp->media[0].fmtp, "profile-level-id"), "4D001F");
  EXPECT_EQ(tracks.description.sps, description.sps);
  EXPECT_EQ(tracks.description.pps, description.pps);
}

}  // namespace
}  // namespace fz::mediaserver
