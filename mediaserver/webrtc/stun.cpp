/*
 * Reads and writes STUN messages. parse() checks the header and walks the attributes, recording
 * where MESSAGE-INTEGRITY and FINGERPRINT begin and verifying the fingerprint at once, while
 * checkIntegrity() recomputes the HMAC-SHA1 from that offset once a key is at hand. Builder
 * appends attributes padded to 4 bytes, and finish() adds integrity and fingerprint, setting the
 * header length before each so both cover the length as it will stand.
 */
#include "mediaserver/webrtc/stun.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>

namespace fz::mediaserver::stun {
namespace {

uint16_t read16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t read32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void put16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void put32(Bytes& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v >> 16));
  put16(out, static_cast<uint16_t>(v));
}

// Layout: a reserved byte, the family (1 IPv4, 2 IPv6), the port, then 4 or 16 address bytes. In
// the XOR form the port is XORed with the top half of the magic cookie, IPv4 with the whole
// cookie, IPv6 with the cookie followed by the transaction id. Unknown families or short values
// give nothing.
std::optional<boost::asio::ip::udp::endpoint> readAddress(std::span<const uint8_t> value,
                                                          bool xored,
                                                          const TransactionId& transaction) {
  namespace ip = boost::asio::ip;
  if (value.size() < 8) return std::nullopt;
  uint8_t family = value[1];
  uint16_t port = read16(&value[2]);
  if (xored) port ^= static_cast<uint16_t>(kMagicCookie >> 16);
  if (family == 1) {
    uint32_t address = read32(&value[4]);
    if (xored) address ^= kMagicCookie;
    return ip::udp::endpoint(ip::address_v4(address), port);
  }
  if (family == 2 && value.size() >= 20) {
    ip::address_v6::bytes_type bytes;
    std::memcpy(bytes.data(), &value[4], 16);
    if (xored) {
      uint8_t mask[16];
      for (int i = 0; i < 4; ++i) mask[i] = static_cast<uint8_t>(kMagicCookie >> (24 - 8 * i));
      std::memcpy(mask + 4, transaction.data(), 12);
      for (int i = 0; i < 16; ++i) bytes[i] ^= mask[i];
    }
    return ip::udp::endpoint(ip::address_v6(bytes), port);
  }
  return std::nullopt;
}

std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Entry i is byte i run through eight shift steps, so crc32 handles one byte per lookup; it
    // builds the table once, on first use.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

}  // namespace

uint32_t crc32(std::span<const uint8_t> data) {
  static const auto table = makeCrcTable();
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::optional<Message> parse(std::span<const uint8_t> data) {
  if (!looksLikeStun(data)) return std::nullopt;
  Message m;
  m.type = read16(&data[0]);
  size_t length = read16(&data[2]);
  if (read32(&data[4]) != kMagicCookie) return std::nullopt;
  // The length excludes the 20-byte header, must be a multiple of 4 and must match the datagram
  // exactly, so trailing bytes reject the message.
  if (length % 4 != 0 || 20 + length != data.size()) return std::nullopt;
  std::memcpy(m.transaction.data(), &data[8], 12);
  size_t at = 20;
  while (at < data.size()) {
    if (data.size() - at < 4) return std::nullopt;
    uint16_t type = read16(&data[at]);
    size_t size = read16(&data[at + 2]);
    // Values are padded to 4 bytes, so a 9-byte USERNAME takes 12; the padded size must fit, but
    // only size bytes form the value.
    size_t padded = (size + 3) & ~size_t(3);
    if (data.size() - at - 4 < padded) return std::nullopt;
    auto value = data.subspan(at + 4, size);
    // Checked on the attribute that follows FINGERPRINT, so any attribute after it rejects the
    // message.
    if (m.fingerprintOffset) return std::nullopt;  // nothing may follow FINGERPRINT
    if (m.integrityOffset && type != kAttrFingerprint) {
      at += 4 + padded;  // attributes after MESSAGE-INTEGRITY are ignored
      continue;
    }
    switch (type) {
      case kAttrUsername:
        if (size > 513) return std::nullopt;
        m.username.assign(reinterpret_cast<const char*>(value.data()), size);
        m.hasUsername = true;
        break;
      case kAttrMessageIntegrity:
        if (size != 20) return std::nullopt;
        // Only the offset is kept; checkIntegrity verifies the HMAC later with a key.
        m.integrityOffset = at;
        break;
      case kAttrFingerprint: {
        if (size != 4) return std::nullopt;
        m.fingerprintOffset = at;
        // The CRC covers every byte before the attribute, XORed with a fixed constant.
        uint32_t expected = crc32(data.first(at)) ^ 0x5354554Eu;
        // The CRC covers the header with the length as it stands (up to and with FINGERPRINT).
        m.fingerprintOk = read32(value.data()) == expected;
        break;
      }
      case kAttrPriority:
        if (size != 4) return std::nullopt;
        m.priority = read32(value.data());
        break;
      case kAttrUseCandidate:
        m.useCandidate = true;
        break;
      case kAttrIceControlling:
        m.iceControlling = true;
        break;
      case kAttrIceControlled:
        m.iceControlled = true;
        break;
      case kAttrXorMappedAddress:
        m.mappedAddress = readAddress(value, true, m.transaction);
        break;
      case kAttrMappedAddress:
        // XOR-MAPPED-ADDRESS wins over MAPPED-ADDRESS whatever their order.
        if (!m.mappedAddress) m.mappedAddress = readAddress(value, false, m.transaction);
        break;
      case kAttrErrorCode:
        // Class from the low 3 bits of byte 2 times 100 plus the number, so class 4 and number 1
        // give 401.
        if (size >= 4) m.errorCode = (value[2] & 7) * 100 + value[3];
        break;
      default:
        break;
    }
    at += 4 + padded;
  }
  return m;
}

bool checkIntegrity(std::span<const uint8_t> data, const Message& message, std::string_view key) {
  // The 24 bytes of the attribute (4-byte header, 20-byte HMAC) must lie inside the buffer.
  if (!message.integrityOffset || message.integrityOffset + 24 > data.size()) return false;
  // The length field as if the message ended with MESSAGE-INTEGRITY.
  Bytes copy(data.begin(), data.begin() + message.integrityOffset);
  // MESSAGE-INTEGRITY at offset 48 gives a length of 52, covering that attribute but not a
  // FINGERPRINT after it.
  size_t length = message.integrityOffset + 24 - 20;
  copy[2] = static_cast<uint8_t>(length >> 8);
  copy[3] = static_cast<uint8_t>(length);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int macLength = 0;
  if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), copy.data(), copy.size(), mac,
            &macLength))
    return false;
  // Constant-time compare with the HMAC stored after the attribute header.
  return macLength == 20 &&
         CRYPTO_memcmp(mac, &data[message.integrityOffset + 4], 20) == 0;
}

Builder::Builder(uint16_t type, const TransactionId& transaction) {
  put16(bytes_, type);
  // The length starts at 0; finish() writes the real value.
  put16(bytes_, 0);
  put32(bytes_, kMagicCookie);
  bytes_.insert(bytes_.end(), transaction.begin(), transaction.end());
}

void Builder::setLength(size_t length) {
  bytes_[2] = static_cast<uint8_t>(length >> 8);
  bytes_[3] = static_cast<uint8_t>(length);
}

void Builder::addAttribute(uint16_t type, std::span<const uint8_t> value) {
  put16(bytes_, type);
  put16(bytes_, static_cast<uint16_t>(value.size()));
  bytes_.insert(bytes_.end(), value.begin(), value.end());
  while (bytes_.size() % 4) bytes_.push_back(0);
}

void Builder::addString(uint16_t type, std::string_view value) {
  addAttribute(type, std::span(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
}

void Builder::addErrorCode(int code, std::string_view reason) {
  // Class and number are split as parse reads them, so 487 becomes bytes 4 and 87.
  Bytes value{0, 0, static_cast<uint8_t>(code / 100), static_cast<uint8_t>(code % 100)};
  value.insert(value.end(), reason.begin(), reason.end());
  addAttribute(kAttrErrorCode, value);
}

void Builder::addXorMappedAddress(const boost::asio::ip::udp::endpoint& endpoint) {
  Bytes value;
  uint16_t port = endpoint.port() ^ static_cast<uint16_t>(kMagicCookie >> 16);
  auto address = endpoint.address();
  // IPv4-mapped IPv6 peers are reported as plain IPv4.
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  if (address.is_v4()) {
    value = {0, 1};
    put16(value, port);
    put32(value, address.to_v4().to_uint() ^ kMagicCookie);
  } else {
    value = {0, 2};
    put16(value, port);
    auto bytes = address.to_v6().to_bytes();
    for (int i = 0; i < 16; ++i) {
      // The IPv6 mask is the cookie followed by the transaction id, read from header bytes 8 to
      // 19.
      uint8_t mask = i < 4 ? static_cast<uint8_t>(kMagicCookie >> (24 - 8 * i)) : bytes_[8 + i - 4];
      value.push_back(bytes[i] ^ mask);
    }
  }
  addAttribute(kAttrXorMappedAddress, value);
}

Bytes Builder::finish(std::string_view integrityKey, bool fingerprint) {
  if (!integrityKey.empty()) {
    // The HMAC covers the header with a length that already counts the 24-byte MESSAGE-INTEGRITY,
    // but not that attribute itself.
    setLength(bytes_.size() + 24 - 20);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    HMAC(EVP_sha1(), integrityKey.data(), static_cast<int>(integrityKey.size()), bytes_.data(),
         bytes_.size(), mac, &macLength);
    addAttribute(kAttrMessageIntegrity, std::span<const uint8_t>(mac, 20));
  }
  if (fingerprint) {
    // Likewise the length counts FINGERPRINT's 8 bytes before the CRC is taken over everything so
    // far.
    setLength(bytes_.size() + 8 - 20);
    uint32_t value = crc32(bytes_) ^ 0x5354554Eu;
    Bytes v;
    put32(v, value);
    addAttribute(kAttrFingerprint, v);
  }
  // The final length excludes the header; bytes_ is moved out, so the builder is not reused after
  // finish().
  setLength(bytes_.size() - 20);
  return std::move(bytes_);
}

TransactionId randomTransaction() {
  TransactionId id{};
  RAND_bytes(id.data(), static_cast<int>(id.size()));
  return id;
}

}  // namespace fz::mediaserver::stun
