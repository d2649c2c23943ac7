// STUN messages (RFC 8489) as ICE (RFC 8445, ICE-lite) and consent freshness (RFC 7675) use
// them: parsing with bounds checks, MESSAGE-INTEGRITY (HMAC-SHA1) and FINGERPRINT (CRC-32).
#pragma once

#include "mediaserver/media/frame.h"

#include <boost/asio/ip/udp.hpp>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fz::mediaserver::stun {

constexpr uint32_t kMagicCookie = 0x2112A442;
constexpr uint16_t kBindingRequest = 0x0001;
constexpr uint16_t kBindingSuccess = 0x0101;
constexpr uint16_t kBindingError = 0x0111;
constexpr uint16_t kBindingIndication = 0x0011;

constexpr uint16_t kAttrMappedAddress = 0x0001;
constexpr uint16_t kAttrUsername = 0x0006;
constexpr uint16_t kAttrMessageIntegrity = 0x0008;
constexpr uint16_t kAttrErrorCode = 0x0009;
constexpr uint16_t kAttrXorMappedAddress = 0x0020;
constexpr uint16_t kAttrPriority = 0x0024;
constexpr uint16_t kAttrUseCandidate = 0x0025;
constexpr uint16_t kAttrFingerprint = 0x8028;
constexpr uint16_t kAttrIceControlled = 0x8029;
constexpr uint16_t kAttrIceControlling = 0x802A;

using TransactionId = std::array<uint8_t, 12>;

struct Message {
  uint16_t type = 0;
  TransactionId transaction{};
  std::string username;
  bool hasUsername = false;
  bool useCandidate = false;
  bool iceControlling = false;
  bool iceControlled = false;
  uint32_t priority = 0;
  std::optional<boost::asio::ip::udp::endpoint> mappedAddress;  // XOR-MAPPED or MAPPED
  int errorCode = 0;
  // Where MESSAGE-INTEGRITY and FINGERPRINT begin (offsets into the parsed buffer), or 0.
  size_t integrityOffset = 0;
  size_t fingerprintOffset = 0;
  bool fingerprintOk = true;  // no FINGERPRINT, or a correct one
};

// RFC 7983: the first byte of a STUN message is 0..3.
inline bool looksLikeStun(std::span<const uint8_t> data) {
  return data.size() >= 20 && data[0] < 4;
}

// Parses a STUN message; nothing when the header, a length or an attribute is malformed.
std::optional<Message> parse(std::span<const uint8_t> data);

// Checks MESSAGE-INTEGRITY with the short-term credential key (the password).
bool checkIntegrity(std::span<const uint8_t> data, const Message& message, std::string_view key);

uint32_t crc32(std::span<const uint8_t> data);

// A message under construction; finish() adds MESSAGE-INTEGRITY (if a key is given) and
// FINGERPRINT.
class Builder {
 public:
  Builder(uint16_t type, const TransactionId& transaction);
  void addXorMappedAddress(const boost::asio::ip::udp::endpoint& endpoint);
  void addAttribute(uint16_t type, std::span<const uint8_t> value);
  void addString(uint16_t type, std::string_view value);
  void addErrorCode(int code, std::string_view reason);
  Bytes finish(std::string_view integrityKey, bool fingerprint = true);

 private:
  void setLength(size_t length);
  Bytes bytes_;
};

TransactionId randomTransaction();

}  // namespace fz::mediaserver::stun
