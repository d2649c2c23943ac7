// The size readers on made headers: every format, the SVG rule, and bytes that lie.
#include "store/image_size.h"

#include <gtest/gtest.h>

#include "support/image_bytes.h"

namespace fz {
namespace {
using namespace test;

// One row for headerSize: the bytes to read and the expected size, or nullopt when the reader must
// refuse.
struct SizeCase {
  std::string name;
  std::string bytes;
  std::optional<ImageSize> want;
};

class PictureSizes : public ::testing::TestWithParam<SizeCase> {};

// Presence is asserted first, so w and h are compared only when both sides hold a size.
TEST_P(PictureSizes, ReadsTheHeaderOrNothing) {
  const SizeCase& c = GetParam();
  auto got = headerSize(c.bytes);
  ASSERT_EQ(got.has_value(), c.want.has_value());
  if (got) {
    EXPECT_EQ(got->w, c.want->w);
    EXPECT_EQ(got->h, c.want->h);
  }
}

// Cuts n bytes off the end to build a truncated header; n must not exceed the length.
std::string withoutEnd(std::string bytes, size_t n) {
  bytes.resize(bytes.size() - n);
  return bytes;
}

// A JPEG whose segments point back at themselves or past the end.
std::string loopingJpeg() {
  return std::string("\xFF\xD8\xFF\xE0\x00\x00\xFF\xE0\x00\x00", 10);
}
std::string runawayJpeg() {
  return std::string("\xFF\xD8\xFF\xE1\xFF\xFF", 6) + std::string(20, 'x');
}

// Each format gets a normal header, a cut one and edge values. A PNG width of 0 or 0xFFFFFFFF is
// refused. A GIF of 65535 by 65535, a lossless WebP width of 16383 and an extended WebP of 1 << 24
// each way are read as given. Empty input, plain text and an unknown WebP chunk give nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureSizes,
    ::testing::Values(
        SizeCase{"png", pngHeader(1280, 720), ImageSize{1280, 720}},
        SizeCase{"png_truncated", pngHeader(1280, 720).substr(0, 23), std::nullopt},
        SizeCase{"png_zero", pngHeader(0, 10), std::nullopt},
        SizeCase{"png_absurd", pngHeader(0xFFFFFFFF, 10), std::nullopt},
        SizeCase{"jpeg", jpegHeader(640, 480), ImageSize{640, 480}},
        SizeCase{"jpeg_cut_in_frame", withoutEnd(jpegHeader(640, 480), 14), std::nullopt},
        SizeCase{"jpeg_zero_length_segment", loopingJpeg(), std::nullopt},
        SizeCase{"jpeg_length_past_end", runawayJpeg(), std::nullopt},
        SizeCase{"jpeg_soi_only", std::string("\xFF\xD8", 2), std::nullopt},
        SizeCase{"jpeg_fill_bytes",
                 std::string("\xFF\xD8\xFF\xFF\xFF", 5) + jpegHeader(3, 2).substr(3),
                 ImageSize{3, 2}},
        SizeCase{"gif", gifHeader(320, 200), ImageSize{320, 200}},
        SizeCase{"gif_truncated", gifHeader(320, 200).substr(0, 9), std::nullopt},
        SizeCase{"gif_max", gifHeader(65535, 65535), ImageSize{65535, 65535}},
        SizeCase{"webp_lossy", webpLossy(400, 300), ImageSize{400, 300}},
        SizeCase{"webp_lossless", webpLossless(16383, 1), ImageSize{16383, 1}},
        SizeCase{"webp_extended", webpExtended(1 << 24, 1 << 24), ImageSize{1 << 24, 1 << 24}},
        SizeCase{"webp_lossy_truncated", withoutEnd(webpLossy(400, 300), 1), std::nullopt},
        SizeCase{"webp_unknown_chunk", webpChunk("ALPH", std::string(10, 'x')), std::nullopt},
        SizeCase{"empty", "", std::nullopt},
        SizeCase{"text", "hello there, not a picture", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// One row for svgSize: the text to read and the expected size, or nullopt.
struct SvgCase {
  std::string name;
  std::string text;
  std::optional<ImageSize> want;
};

class SvgSizes : public ::testing::TestWithParam<SvgCase> {};

// The cases fix the rule. Only the first element named exactly svg is read, and width must come
// before height. Both values need plain digits with no units, and stroke-width is not width. An
// unclosed tag gives nothing, and a number too big to hold reads as 0 rather than refusing the
// size.
TEST_P(SvgSizes, TakesWidthThenHeightOfTheFirstSvgElement) {
  const SvgCase& c = GetParam();
  auto got = svgSize(c.text);
  ASSERT_EQ(got.has_value(), c.want.has_value());
  if (got) {
    EXPECT_EQ(got->w, c.want->w);
    EXPECT_EQ(got->h, c.want->h);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SvgSizes,
    ::testing::Values(
        SvgCase{"plain", R"(<svg xmlns="x" width="1280" height="720">)", ImageSize{1280, 720}},
        SvgCase{"after_prolog", R"(<?xml?><!-- --><svg width="3" height="4"/>)", ImageSize{3, 4}},
        SvgCase{"height_first", R"(<svg height="4" width="3">)", std::nullopt},
        SvgCase{"no_size", R"(<svg viewBox="0 0 10 10"></svg>)", std::nullopt},
        SvgCase{"units", R"(<svg width="10px" height="4">)", std::nullopt},
        SvgCase{"huge", R"(<svg width="99999999999999999999" height="7">)", ImageSize{0, 7}},
        SvgCase{"stroke_width_is_not_width", R"(<svg stroke-width="2" height="4">)", std::nullopt},
        SvgCase{"svgx_skipped", R"(<svgx width="1" height="1"><svg width="5" height="6">)",
                ImageSize{5, 6}},
        SvgCase{"unclosed", R"(<svg width="8" height="9)", std::nullopt},
        SvgCase{"inner_element_not_read", R"(<svg><rect width="5" height="6"/></svg>)",
                std::nullopt}),
    [](const auto& info) { return info.param.name; });

// pictureSize tries the binary headers first and then the SVG rule. For a bare svg element with no
// size it still gives 0 by 0, where svgSize refuses an svg element without width and height.
TEST(PictureSize, FallsBackFromHeaderToSvgToNothing) {
  EXPECT_EQ(pictureSize(pngHeader(2, 3)), (ImageSize{2, 3}));
  EXPECT_EQ(pictureSize(R"(<svg width="5" height="6">)"), (ImageSize{5, 6}));
  EXPECT_EQ(pictureSize("<svg>"), (ImageSize{0, 0}));
}

}  // namespace
}  // namespace fz
