/*
 * Tests RTP header parsing, H.264 packetization and reassembly through H264Depacketizer, assembly
 * of video frames with parameter sets, 32-bit timestamp extension and Opus sample counting.
 * rtpPackets packetizes an access unit with packetizeH264 and prefixes RTP headers. Each test
 * parses those packets back with RtpPacket::parse before pushing them into a depacketizer, which
 * returns an access unit only once one is complete.
 */
#include "mediaserver/media/h264.h"
#include "mediaserver/media/opus.h"
#include "mediaserver/rtp/h264_depacketizer.h"

#include <gtest/gtest.h>

namespace fz::mediaserver {
namespace {

// Makes a NAL of the given size with a chosen header byte and a fixed pattern after it, so a
// reassembled NAL can be compared byte for byte.
Bytes nal(uint8_t header, size_t size) {
  Bytes data(size);
  data[0] = header;
  for (size_t i = 1; i < size; ++i)
    data[i] = static_cast<uint8_t>(i * 7);
  return data;
}

// Splits an access unit into payloads of at most 1400 bytes and gives each an RTP header, with the
// marker bit only on the last. sequence is taken by reference, so units built one after another
// keep numbering on and wrap past 65535.
std::vector<Bytes> rtpPackets(const Bytes& avcc, uint32_t timestamp, uint16_t& sequence) {
  std::vector<Bytes> packets;
  auto payloads = packetizeH264(avcc, 1400);
  for (size_t i = 0; i < payloads.size(); ++i) {
    Bytes packet;
    appendRtpHeader(packet, i + 1 == payloads.size(), 96, sequence++, timestamp, 1234);
    packet.insert(packet.end(), payloads[i].begin(), payloads[i].end());
    packets.push_back(std::move(packet));
  }
  return packets;
}

TEST(RtpTest, ParsesHeadersAndRefusesBrokenOnes) {
  Bytes packet;
  // 65535 is the largest sequence number, so parse must read the full 16-bit field, and the full
  // 32-bit timestamp.
  appendRtpHeader(packet, true, 96, 65535, 0xDEADBEEF, 42);
  packet.push_back(0x65);
  auto parsed = RtpPacket::parse(packet);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->marker);
  EXPECT_EQ(parsed->payloadType, 96);
  EXPECT_EQ(parsed->sequenceNumber, 65535);
  EXPECT_EQ(parsed->timestamp, 0xDEADBEEF);
  EXPECT_EQ(parsed->payload.size(), 1u);
  Bytes tooManyCsrcs = packet;
  // 0x8F keeps version 2 but claims 15 CSRCs, which is 60 bytes the packet does not have.
  tooManyCsrcs[0] = 0x8F;
  EXPECT_FALSE(RtpPacket::parse(tooManyCsrcs));
  Bytes badPadding = packet;
  // Sets the padding bit with a last byte of 200, which is more padding than the packet holds.
  badPadding[0] |= 0x20;
  badPadding.back() = 200;
  EXPECT_FALSE(RtpPacket::parse(badPadding));
  // Five bytes are shorter than the 12-byte fixed header.
  EXPECT_FALSE(RtpPacket::parse(Bytes(5, 0x80)));
}

TEST(RtpTest, AccessUnitsSurviveFragmentationAndReassembly) {
  Bytes unit;
  h264::appendNal(unit, nal(0x06, 20));    // SEI
  h264::appendNal(unit, nal(0x65, 5000));  // IDR slice, split into FU-A fragments
  uint16_t sequence = 100;
  auto packets = rtpPackets(unit, 9000, sequence);
  // The 5000-byte IDR slice cannot fit into 1400-byte payloads, so it goes out as FU-A fragments.
  ASSERT_GT(packets.size(), 3u);
  H264Depacketizer depacketizer;
  std::optional<H264AccessUnit> done;
  for (const auto& bytes : packets) {
    // No unit may come out before the last packet, the one with the marker bit.
    EXPECT_FALSE(done);
    done = depacketizer.push(*RtpPacket::parse(bytes));
  }
  ASSERT_TRUE(done);
  EXPECT_EQ(done->timestamp, 9000u);
  ASSERT_EQ(done->nals.size(), 2u);
  // The fragments join back into exactly the NAL that was sent.
  EXPECT_EQ(done->nals[1], nal(0x65, 5000));
}

TEST(RtpTest, ALostPacketDropsItsUnitOnly) {
  Bytes first, second;
  h264::appendNal(first, nal(0x65, 4000));
  h264::appendNal(second, nal(0x41, 300));
  // Starting at 65534, the sequence numbers of the first unit wrap past 65535 to 0.
  uint16_t sequence = 65534;  // wraps around
  auto broken = rtpPackets(first, 0, sequence);
  auto whole = rtpPackets(second, 3000, sequence);
  H264Depacketizer depacketizer;
  std::vector<H264AccessUnit> units;
  for (size_t i = 0; i < broken.size(); ++i) {
    if (i == 1) continue;  // lost
    if (auto unit = depacketizer.push(*RtpPacket::parse(broken[i]))) units.push_back(*unit);
  }
  for (const auto& bytes : whole) {
    if (auto unit = depacketizer.push(*RtpPacket::parse(bytes))) units.push_back(*unit);
  }
  // Skipping the second fragment leaves a gap, so the whole first unit is discarded and counted in
  // dropped(), while the second unit still comes out.
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].timestamp, 3000u);
  EXPECT_EQ(depacketizer.dropped(), 1u);
}

TEST(RtpTest, ReadsAggregationPackets) {
  // 24 is the STAP-A type, and each NAL inside follows a two-byte big-endian size.
  Bytes stap{24};
  for (const Bytes& part : {nal(0x67, 10), nal(0x68, 4)}) {
    stap.push_back(0);
    stap.push_back(static_cast<uint8_t>(part.size()));
    stap.insert(stap.end(), part.begin(), part.end());
  }
  Bytes packet;
  appendRtpHeader(packet, true, 96, 1, 0, 1);
  packet.insert(packet.end(), stap.begin(), stap.end());
  H264Depacketizer depacketizer;
  auto unit = depacketizer.push(*RtpPacket::parse(packet));
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->nals.size(), 2u);
  Bytes truncated = packet;
  // After the 12-byte RTP header, byte 12 is the STAP-A header and bytes 13 and 14 hold the first
  // size, so 14 is its low byte, changed from 10 to 255.
  truncated[14] = 0xFF;  // first length runs past the packet
  H264Depacketizer other;
  EXPECT_FALSE(other.push(*RtpPacket::parse(truncated)));
}

TEST(RtpTest, KeyFramesCarryTheirParameterSets) {
  ParameterSets sets{nal(0x67, 8), nal(0x68, 4)};
  // The access unit delimiter (type 9) is left out and SPS and PPS are put before the IDR slice,
  // giving types 7, 8, 5. first is the key-frame flag and second the frame data.
  auto key = assembleVideoFrame({nal(0x09, 2), nal(0x65, 50)}, sets);
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->first);
  std::vector<uint8_t> types;
  h264::forEachNal(*key->second, [&](std::span<const uint8_t> n) { types.push_back(n[0] & 0x1F); });
  EXPECT_EQ(types, (std::vector<uint8_t>{7, 8, 5}));
  auto delta = assembleVideoFrame({nal(0x41, 50)}, sets);
  ASSERT_TRUE(delta);
  EXPECT_FALSE(delta->first);
  ParameterSets none;
  auto keyWithoutSets = assembleVideoFrame({nal(0x65, 50)}, none);
  ASSERT_TRUE(keyWithoutSets);
  // With no parameter sets to put in front, an IDR slice is not flagged as a key frame.
  EXPECT_FALSE(keyWithoutSets->first);
  // A unit holding only an SEI has no slice, so no frame is made.
  EXPECT_FALSE(assembleVideoFrame({nal(0x06, 5)}, sets));
}

TEST(RtpTest, TimestampsKeepRisingAcrossWrapAround) {
  TimestampExtender extender;
  EXPECT_EQ(extender.extend(0xFFFFF000u), 0xFFFFF000LL);
  // 0x800 after 0xFFFFF000 is read as a step forward across the wrap, so 2^32 is added.
  EXPECT_EQ(extender.extend(0x00000800u), 0x100000800LL);
  // A small step back stays in the same round rather than wrapping again.
  EXPECT_EQ(extender.extend(0x00000400u), 0x100000400LL);
}

TEST(OpusTest, CountsSamplesFromTheTocByte) {
  // The TOC's top five bits pick the configuration, which fixes the frame length (20 ms is 960
  // samples at 48 kHz), and its low two bits give the frame count. Code 3 takes the count from the
  // next byte.
  EXPECT_EQ(opus::packetSamples(std::vector<uint8_t>{0xFC}), 960);         // CELT 20 ms, one frame
  EXPECT_EQ(opus::packetSamples(std::vector<uint8_t>{0xFD}), 1920);        // two frames
  EXPECT_EQ(opus::packetSamples(std::vector<uint8_t>{0x0B, 0x03}), 2880);  // SILK 20 ms, three
  // 63 frames of 20 ms exceed the 120 ms an Opus packet may hold, so 0 is returned.
  EXPECT_EQ(opus::packetSamples(std::vector<uint8_t>{0x0B, 0x3F}), 0);     // 63 frames: too long
  EXPECT_EQ(opus::packetSamples(std::vector<uint8_t>{}), 0);
}

}  // namespace
}  // namespace fz::mediaserver
