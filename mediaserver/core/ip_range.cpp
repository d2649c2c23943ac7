/*
 * Matches client addresses against an address or network parsed from configuration text. The
 * stored network and each candidate are first turned from IPv4-mapped IPv6 into plain IPv4, so
 * comparison happens within one family on the leading prefix bits.
 */
#include "mediaserver/core/ip_range.h"

#include <array>
#include <charconv>
#include <string>

namespace fz::mediaserver {
namespace {

namespace ip = boost::asio::ip;

ip::address unmapped(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  }
  return address;
}

template <size_t N>
bool samePrefix(const std::array<unsigned char, N>& a, const std::array<unsigned char, N>& b,
                unsigned bits) {
  // Compares whole bytes, then one partially masked byte: with 12 bits, the first byte is compared
  // fully and the second under mask 0xF0.
  for (size_t i = 0; i < N && bits > 0; ++i) {
    unsigned take = bits >= 8 ? 8 : bits;
    unsigned char mask = static_cast<unsigned char>(0xFF << (8 - take));
    if ((a[i] & mask) != (b[i] & mask)) return false;
    bits -= take;
  }
  return true;
}

}  // namespace

std::optional<IpRange> IpRange::parse(std::string_view text) {
  std::string_view addressText = text;
  std::optional<unsigned> prefix;
  if (auto slash = text.find('/'); slash != std::string_view::npos) {
    addressText = text.substr(0, slash);
    auto bitsText = text.substr(slash + 1);
    unsigned bits = 0;
    auto [end, error] = std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
    if (error != std::errc() || end != bitsText.data() + bitsText.size()) return std::nullopt;
    prefix = bits;
  }
  boost::system::error_code error;
  auto address = ip::make_address(std::string(addressText), error);
  if (error) return std::nullopt;
  IpRange range;
  range.network_ = unmapped(address);
  unsigned maxBits = range.network_.is_v4() ? 32 : 128;
  if (prefix && *prefix > maxBits) return std::nullopt;
  // Without "/bits" the range is the single address: 32 bits for IPv4, 128 for IPv6.
  range.prefixBits_ = prefix.value_or(maxBits);
  return range;
}

bool IpRange::contains(const ip::address& candidate) const {
  auto address = unmapped(candidate);
  // An IPv4 client never matches an IPv6 network, nor the reverse.
  if (address.is_v4() != network_.is_v4()) return false;
  if (address.is_v4()) {
    return samePrefix(address.to_v4().to_bytes(), network_.to_v4().to_bytes(), prefixBits_);
  }
  return samePrefix(address.to_v6().to_bytes(), network_.to_v6().to_bytes(), prefixBits_);
}

}  // namespace fz::mediaserver
