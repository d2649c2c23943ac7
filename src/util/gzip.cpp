#include "util/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace fz {
namespace {

constexpr int kGzipWindow = 15 + 16;  // the largest window, gzip wrapping only
constexpr size_t kFirstGuessLimit = size_t(16) << 20;
constexpr size_t kDeflateMostRatio = 1032;  // deflate cannot expand more than this

// The size the stream claims in its trailer (modulo 4 GiB): a first guess for the output, to
// be held within bounds since anyone can write it.
size_t claimedSize(std::string_view compressed) {
  if (compressed.size() < 18) return 0;
  auto byte = [&](size_t i) { return size_t(uint8_t(compressed[compressed.size() - 4 + i])); };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

}  // namespace

std::optional<std::string> gunzip(std::string_view compressed, size_t limit) {
  if (compressed.size() > UINT_MAX) return std::nullopt;
  z_stream z{};
  if (inflateInit2(&z, kGzipWindow) != Z_OK) return std::nullopt;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = uInt(compressed.size());

  std::string out;
  size_t guess = std::min(
      {claimedSize(compressed), compressed.size() * kDeflateMostRatio, limit, kFirstGuessLimit});
  out.resize(std::min(std::max<size_t>(guess, 4096), limit));
  size_t used = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    if (used == out.size()) {
      if (out.size() >= limit) break;
      out.resize(std::min(limit, out.size() * 2));
    }
    size_t room = std::min<size_t>(out.size() - used, UINT_MAX);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    z.avail_out = uInt(room);
    status = inflate(&z, Z_NO_FLUSH);
    used += room - z.avail_out;
    if (status == Z_BUF_ERROR && z.avail_out != 0) break;  // input ended early
    if (status == Z_BUF_ERROR) status = Z_OK;
  }
  bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  out.resize(used);
  return out;
}

}  // namespace fz
