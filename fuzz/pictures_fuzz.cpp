// Picture bytes from strangers: the header readers, the SVG rule, the sniffer and the
// reference finder over any bytes. None may read past the end or loop.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/image_size.h"
#include "store/picture_refs.h"
#include "store/sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // A copy of exactly `size` bytes, so that a read past the end is caught.
  std::vector<char> copy(bytes, bytes + size);
  std::string_view input(copy.data(), copy.size());
  (void)fz::pngSize(input);
  (void)fz::jpegSize(input);
  (void)fz::gifSize(input);
  (void)fz::webpSize(input);
  (void)fz::svgSize(input);
  (void)fz::pictureSize(input);
  (void)fz::sniffImage(input);
  (void)fz::referencedPictures(input);
  return 0;
}

const std::vector<std::string>& fuzzSeeds() {
  static const std::vector<std::string> seeds = {
      std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x05\0\0\0\x02\xd0\x08\x06\0\0\0", 29),
      std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                  "\xFF\xC0\x00\x11\x08\x02\xd0\x05\x00\x03\x01\x22\x00",
                  33),
      std::string("GIF89a\x40\x01\xc8\x00\0\0\0", 13),
      std::string("RIFF\x1a\0\0\0WEBPVP8 \x0a\0\0\0\0\0\0\x9d\x01\x2a\x90\x01\x2c\x01", 30),
      std::string("RIFF\x1a\0\0\0WEBPVP8L\x05\0\0\0\x2f\xff\xff\xff\xff", 25),
      std::string("RIFF\x1a\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0\xff\xff\xff\xff\xff\xff", 30),
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="1280" height="720">)",
      R"({"ref":"asset:0123456789abcdef"})",
  };
  return seeds;
}
