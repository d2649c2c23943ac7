// The image sniffer on made bytes: what the sender calls them plays no part.
#include "store/sniff.h"

#include <gtest/gtest.h>

#include "support/image_bytes.h"

namespace fz {
namespace {
using namespace test;

// name becomes the test's name suffix, so it holds only letters, digits and underscores.
struct SniffCase {
  std::string name;
  std::string bytes;
  std::string want;
};

class ImageSniffing : public ::testing::TestWithParam<SniffCase> {};

TEST_P(ImageSniffing, MatchesThePatternTable) {
  // An empty result means no pattern matched.
  EXPECT_EQ(sniffImage(GetParam().bytes), GetParam().want);
}

// A RIFF container that isn't WebP, SVG and HTML text, a PNG signature one byte short, and a PNG
// after one blank all give no type; a pattern is matched from the first byte only.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageSniffing,
    ::testing::Values(SniffCase{"png", pngHeader(1, 1), "image/png"},
                      SniffCase{"jpeg", jpegHeader(1, 1), "image/jpeg"},
                      SniffCase{"gif87", "GIF87a" + std::string(10, '\0'), "image/gif"},
                      SniffCase{"gif89", gifHeader(1, 1), "image/gif"},
                      SniffCase{"webp", webpLossy(1, 1), "image/webp"},
                      SniffCase{"riff_not_webp", "RIFF\x10\0\0\0WAVEfmt ", ""},
                      SniffCase{"bmp", "BM" + std::string(20, '\0'), "image/bmp"},
                      SniffCase{"icon", std::string("\0\0\1\0\1\0", 6), "image/x-icon"},
                      SniffCase{"svg", R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", ""},
                      SniffCase{"html", "<!DOCTYPE html><img src=x onerror=alert(1)>", ""},
                      SniffCase{"png_cut_short", std::string("\x89PNG\r\n\x1a", 7), ""},
                      SniffCase{"empty", "", ""},
                      SniffCase{"png_after_a_blank", " " + pngHeader(1, 1), ""}),
    [](const auto& info) { return info.param.name; });

TEST(Sniff, AMaskLetsBytesVaryAndTheFirstMatchWins) {
  using namespace std::string_view_literals;
  // A 0x00 mask byte lets that position hold anything, while 0xFF makes it match exactly.
  static constexpr SniffPattern kTable[] = {
      {"A\0C"sv, "\xFF\x00\xFF"sv, "first"},
      {"ABC"sv, "\xFF\xFF\xFF"sv, "second"},
  };
  EXPECT_EQ(sniff("AzC", kTable), "first");
  // "ABC" fits both patterns, and the earlier entry wins.
  EXPECT_EQ(sniff("ABC", kTable), "first");
  // Input shorter than a pattern never matches it.
  EXPECT_EQ(sniff("AB", kTable), "");
}

}  // namespace
}  // namespace fz
