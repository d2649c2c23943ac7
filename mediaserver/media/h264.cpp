/*
 * H.264 helpers for the AVCC form: walking and appending length-prefixed NAL units, reading the
 * picture size from an SPS, forming the codec string, and building or reading an AVC decoder
 * configuration record. parseSps strips emulation prevention bytes with unescape, then reads the
 * SPS fields in order through the Exp-Golomb BitReader, skipping what it does not keep. A read
 * past the end only sets a flag that parseSps checks once near the end.
 */
#include "mediaserver/media/h264.h"

#include <fmt/format.h>

namespace fz::mediaserver::h264 {
namespace {

// Exp-Golomb bit reader over an RBSP (emulation prevention bytes already removed).
class BitReader {
 public:
  explicit BitReader(const Bytes& data) : data_(data) {}
  bool failed() const { return failed_; }

  // Reads the most significant bit first. Past the end it returns 0 and sets failed_, so every
  // later read also yields 0.
  uint32_t bit() {
    if (position_ >= data_.size() * 8) {
      failed_ = true;
      return 0;
    }
    uint32_t value = (data_[position_ / 8] >> (7 - position_ % 8)) & 1;
    ++position_;
    return value;
  }
  uint32_t bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
      value = (value << 1) | bit();
    return value;
  }
  uint32_t unsignedGolomb() {
    int zeros = 0;
    // Counts leading zeros. A failed read ends the loop, and more than 31 zeros is treated as
    // failure.
    while (bit() == 0 && !failed_) {
      if (++zeros > 31) {
        failed_ = true;
        return 0;
      }
    }
    // For "00101": two zeros, then the bits "01", give 3 + 1 = 4.
    return ((1u << zeros) - 1) + bits(zeros);
  }
  int32_t signedGolomb() {
    uint32_t code = unsignedGolomb();
    // Maps 1, 2, 3, 4 to 1, -1, 2, -2; 0 stays 0.
    return (code & 1) ? static_cast<int32_t>((code + 1) / 2) : -static_cast<int32_t>(code / 2);
  }

 private:
  const Bytes& data_;
  size_t position_ = 0;
  bool failed_ = false;
};

Bytes unescape(std::span<const uint8_t> nal) {
  Bytes rbsp;
  rbsp.reserve(nal.size());
  int zeros = 0;
  for (uint8_t byte : nal) {
    // Drops the 03 after two zeros: 00 00 03 01 becomes 00 00 01. The reset count lets 00 00 03 00
    // 00 03 lose both 03 bytes.
    if (zeros >= 2 && byte == 3) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    rbsp.push_back(byte);
  }
  return rbsp;
}

void skipScalingList(BitReader& reader, int size) {
  // Parses the deltas only to move the reader past the list; the values are discarded.
  int last = 8, next = 8;
  for (int i = 0; i < size && !reader.failed(); ++i) {
    // A delta of -10 from 8 gives (8 - 10 + 256) % 256 = 254. Once next is 0, no more deltas are
    // read.
    if (next != 0) next = (last + reader.signedGolomb() + 256) % 256;
    last = next == 0 ? last : next;
  }
}

}  // namespace

bool forEachNal(std::span<const uint8_t> avcc,
                const std::function<void(std::span<const uint8_t>)>& visit) {
  size_t at = 0;
  while (at < avcc.size()) {
    // A leftover shorter than a length prefix, a zero length, or a length past the end fails the
    // walk. NALs before the fault were already visited.
    if (avcc.size() - at < 4) return false;
    size_t length = (size_t(avcc[at]) << 24) | (size_t(avcc[at + 1]) << 16) |
                    (size_t(avcc[at + 2]) << 8) | avcc[at + 3];
    at += 4;
    if (length == 0 || length > avcc.size() - at) return false;
    visit(avcc.subspan(at, length));
    at += length;
  }
  return true;
}

void appendNal(Bytes& avcc, std::span<const uint8_t> nal) {
  uint32_t size = static_cast<uint32_t>(nal.size());
  // A 4-byte big-endian length then the NAL, the form forEachNal reads back.
  avcc.push_back(static_cast<uint8_t>(size >> 24));
  avcc.push_back(static_cast<uint8_t>(size >> 16));
  avcc.push_back(static_cast<uint8_t>(size >> 8));
  avcc.push_back(static_cast<uint8_t>(size));
  avcc.insert(avcc.end(), nal.begin(), nal.end());
}

std::optional<SpsInfo> parseSps(std::span<const uint8_t> sps) {
  if (sps.size() < 4 || nalType(sps[0]) != kNalSps) return std::nullopt;
  // Skips the one-byte NAL header before unescaping.
  Bytes rbsp = unescape(sps.subspan(1));
  BitReader reader(rbsp);
  SpsInfo info;
  info.profileIdc = static_cast<uint8_t>(reader.bits(8));
  info.constraintFlags = static_cast<uint8_t>(reader.bits(8));
  info.levelIdc = static_cast<uint8_t>(reader.bits(8));
  reader.unsignedGolomb();  // seq_parameter_set_id
  uint32_t chromaFormat = 1;
  // Profiles whose SPS carries chroma format, bit depths and scaling lists before
  // log2_max_frame_num.
  static const int kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  bool high = false;
  for (int p : kHighProfiles)
    high = high || info.profileIdc == p;
  if (high) {
    chromaFormat = reader.unsignedGolomb();
    if (chromaFormat == 3) reader.bit();
    reader.unsignedGolomb();  // bit_depth_luma
    reader.unsignedGolomb();  // bit_depth_chroma
    reader.bit();
    if (reader.bit()) {
      // There are eight list flags, or twelve for 4:4:4. The first six lists have 16 entries, the
      // rest 64.
      int lists = chromaFormat == 3 ? 12 : 8;
      for (int i = 0; i < lists; ++i) {
        if (reader.bit()) skipScalingList(reader, i < 6 ? 16 : 64);
      }
    }
  }
  reader.unsignedGolomb();  // log2_max_frame_num
  uint32_t pocType = reader.unsignedGolomb();
  if (pocType == 0) {
    reader.unsignedGolomb();
  } else if (pocType == 1) {
    reader.bit();
    reader.signedGolomb();
    reader.signedGolomb();
    uint32_t cycle = reader.unsignedGolomb();
    // Caps the cycle length before looping over it.
    if (cycle > 255) return std::nullopt;
    for (uint32_t i = 0; i < cycle; ++i)
      reader.signedGolomb();
  }
  reader.unsignedGolomb();  // max_num_ref_frames
  reader.bit();
  // Sizes are coded minus one.
  uint32_t widthMbs = reader.unsignedGolomb() + 1;
  uint32_t heightMapUnits = reader.unsignedGolomb() + 1;
  uint32_t frameMbsOnly = reader.bit();
  if (!frameMbsOnly) reader.bit();
  reader.bit();
  uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
  if (reader.bit()) {
    cropLeft = reader.unsignedGolomb();
    cropRight = reader.unsignedGolomb();
    cropTop = reader.unsignedGolomb();
    cropBottom = reader.unsignedGolomb();
  }
  // The single failure check. More than 1024 units in either direction is rejected.
  if (reader.failed() || widthMbs > 1024 || heightMapUnits > 1024) return std::nullopt;
  uint32_t cropUnitX = chromaFormat == 0 || chromaFormat == 3 ? 1 : 2;
  // 1080p, 4:2:0, progressive: 120 by 68 units give 1920 by 1088, and cropBottom 4 times cropUnitY
  // 2 gives 1080.
  uint32_t cropUnitY = (chromaFormat == 1 ? 2 : 1) * (2 - frameMbsOnly);
  int64_t width = int64_t(widthMbs) * 16 - int64_t(cropUnitX) * (cropLeft + cropRight);
  int64_t height = int64_t(heightMapUnits) * 16 * (2 - frameMbsOnly) -
                   int64_t(cropUnitY) * (cropTop + cropBottom);
  if (width <= 0 || height <= 0) return std::nullopt;
  info.width = static_cast<int>(width);
  info.height = static_cast<int>(height);
  return info;
}

std::string codecString(std::span<const uint8_t> sps) {
  // Without the three profile bytes, a fixed fallback string is returned.
  if (sps.size() < 4) return "avc1.42e01e";
  // Profile, constraint flags and level, the three bytes after the NAL header, in hex.
  return fmt::format("avc1.{:02x}{:02x}{:02x}", sps[1], sps[2], sps[3]);
}

Bytes avcDecoderConfig(std::span<const uint8_t> sps, std::span<const uint8_t> pps) {
  Bytes record;
  // Version 1, then profile, compatibility and level copied from the SPS, with fixed fallbacks
  // when it is short.
  record.push_back(1);
  record.push_back(sps.size() > 1 ? sps[1] : 0x4d);
  record.push_back(sps.size() > 2 ? sps[2] : 0x40);
  record.push_back(sps.size() > 3 ? sps[3] : 0x1f);
  record.push_back(0xFF);  // 4-byte NAL lengths
  record.push_back(0xE1);  // one SPS
  // The SPS length is written as 16 bits, high byte first.
  record.push_back(static_cast<uint8_t>(sps.size() >> 8));
  record.push_back(static_cast<uint8_t>(sps.size()));
  record.insert(record.end(), sps.begin(), sps.end());
  record.push_back(1);  // one PPS
  record.push_back(static_cast<uint8_t>(pps.size() >> 8));
  record.push_back(static_cast<uint8_t>(pps.size()));
  record.insert(record.end(), pps.begin(), pps.end());
  return record;
}

bool readAvcDecoderConfig(std::span<const uint8_t> record, Bytes& sps, Bytes& pps) {
  // Needs at least 7 bytes and version 1. Reading starts at byte 5, which holds the SPS count.
  if (record.size() < 7 || record[0] != 1) return false;
  size_t at = 5;
  auto readSets = [&](Bytes& first, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      // Each set is a 16-bit length then its bytes. Only the first of each kind is kept; the
      // others are skipped.
      if (record.size() - at < 2) return false;
      size_t length = (size_t(record[at]) << 8) | record[at + 1];
      at += 2;
      if (length == 0 || record.size() - at < length) return false;
      if (i == 0) first.assign(record.begin() + at, record.begin() + at + length);
      at += length;
    }
    return true;
  };
  // The low five bits hold the SPS count.
  size_t spsCount = record[at++] & 0x1F;
  if (!readSets(sps, spsCount) || at >= record.size()) return false;
  size_t ppsCount = record[at++];
  if (!readSets(pps, ppsCount)) return false;
  // Succeeds only if both outputs hold a parameter set at the end.
  return !sps.empty() && !pps.empty();
}

}  // namespace fz::mediaserver::h264
