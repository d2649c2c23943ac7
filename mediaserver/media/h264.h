// H.264 helpers: NAL unit walking, the AVCC form and the few SPS fields we need.
#pragma once

#include "mediaserver/media/frame.h"

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace fz::mediaserver::h264 {

enum NalType : uint8_t {
  kNalSlice = 1,
  kNalIdr = 5,
  kNalSei = 6,
  kNalSps = 7,
  kNalPps = 8,
  kNalAud = 9,
  kNalStapA = 24,
  kNalFuA = 28,
};

inline uint8_t nalType(uint8_t header) {
  return header & 0x1F;
}

// Calls visit for each NAL unit of an AVCC buffer; returns false if the buffer is malformed.
bool forEachNal(std::span<const uint8_t> avcc,
                const std::function<void(std::span<const uint8_t>)>& visit);

// Appends a NAL unit with its 4-byte length.
void appendNal(Bytes& avcc, std::span<const uint8_t> nal);

struct SpsInfo {
  uint8_t profileIdc = 0;
  uint8_t constraintFlags = 0;
  uint8_t levelIdc = 0;
  int width = 0;
  int height = 0;
};

// Reads profile, level and picture size from an SPS NAL unit (header byte included).
std::optional<SpsInfo> parseSps(std::span<const uint8_t> sps);

// "avc1.4d401f" for the RFC 6381 CODECS attribute.
std::string codecString(std::span<const uint8_t> sps);

// Builds an avcC box payload (AVCDecoderConfigurationRecord) from SPS and PPS.
Bytes avcDecoderConfig(std::span<const uint8_t> sps, std::span<const uint8_t> pps);

// Reads SPS and PPS out of an AVCDecoderConfigurationRecord.
bool readAvcDecoderConfig(std::span<const uint8_t> record, Bytes& sps, Bytes& pps);

}  // namespace fz::mediaserver::h264
