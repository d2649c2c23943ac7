// Compresses bytes into a gzip stream for tests.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>

namespace fz::test {

inline std::string makeGzip(std::string_view plain) {
  z_stream z{};
  // Window bits of 15 plus 16 make zlib wrap the stream in a gzip header and trailer instead of
  // the zlib one.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return "";
  // deflateBound gives the largest possible output, and 32 more bytes are spare, so one Z_FINISH
  // call can end the stream.
  std::string out(deflateBound(&z, uLong(plain.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = uInt(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END ? out : "";
}

}  // namespace fz::test
