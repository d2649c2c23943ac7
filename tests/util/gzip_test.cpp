/*
 * Checks gunzip against streams built by test::makeGzip, using its second argument as a cap on
 * output size. Three groups of tests cover round trips, a table of broken or extended streams that
 * must all be refused, and the cap itself. The result is tested for truth and dereferenced, so it
 * works like an optional: it is empty whenever gunzip refuses.
 */
#include "util/gzip.h"

#include <gtest/gtest.h>

#include <string>

#include "support/make_gzip.h"

namespace fz {
namespace {

// Builds 20000 lines of "line N\n" with N = i*7919 % 10007, so N changes from line to line (i=2
// gives 15838-10007 = 5831) and the text is long enough to compress into many blocks.
std::string someLines() {
  std::string text;
  for (int i = 0; i < 20000; ++i)
    text += "line " + std::to_string(i * 7919 % 10007) + "\n";
  return text;
}

TEST(Gunzip, GivesBackWhatWasCompressed) {
  // The three inputs cover zero bytes, a single byte and a long text; the 1 GiB cap is far above
  // any of them.
  for (const std::string& plain : {std::string(), std::string("a"), someLines()}) {
    auto out = gunzip(test::makeGzip(plain), size_t(1) << 30);
    ASSERT_TRUE(out) << plain.size() << " bytes";
    EXPECT_EQ(*out, plain);
  }
}

struct BadGzip {
  std::string name;
  std::string bytes;
};

// gtest calls this to print a parameter, so failure messages show the case name instead of raw
// stream bytes.
void PrintTo(const BadGzip& c, std::ostream* os) {
  *os << c.name;
}

class GunzipRefuses : public testing::TestWithParam<BadGzip> {};

TEST_P(GunzipRefuses, WhatIsNotOneWholeStream) {
  EXPECT_FALSE(gunzip(GetParam().bytes, size_t(1) << 30));
}

std::vector<BadGzip> badStreams() {
  std::string good = test::makeGzip(someLines());
  // A gzip trailer is the last 8 bytes, CRC-32 first and then the size, so size-6 is the CRC's
  // second byte.
  std::string flipped = good;
  flipped[flipped.size() - 6] ^= 0x5a;  // inside the CRC-32 of the trailer
  std::string body = good;
  // The middle byte lies in the compressed data, so either inflating fails or the CRC no longer
  // matches.
  body[body.size() / 2] ^= 0x5a;
  // "without_trailer" drops exactly the 8 trailer bytes, and "trailing_bytes" follows a complete
  // stream with extra data, so gunzip must require exactly one whole member and nothing after it.
  return {
      {"empty", ""},
      {"plain_text", "not compressed at all, just words\n"},
      {"cut_short", good.substr(0, good.size() / 2)},
      {"without_trailer", good.substr(0, good.size() - 8)},
      {"bad_checksum", flipped},
      {"damaged_body", body},
      {"trailing_bytes", good + "junk"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, GunzipRefuses, testing::ValuesIn(badStreams()),
                         [](const auto& info) { return info.param.name; });

TEST(Gunzip, StopsAtTheLimit) {
  std::string plain = someLines();
  std::string gz = test::makeGzip(plain);
  // The cap is inclusive: one byte under the plain size is refused, a cap of 0 is refused, and
  // exactly the plain size passes.
  EXPECT_FALSE(gunzip(gz, plain.size() - 1));
  EXPECT_FALSE(gunzip(gz, 0));
  auto exact = gunzip(gz, plain.size());
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->size(), plain.size());
}

TEST(Gunzip, DoesNotTrustTheClaimedSize) {
  std::string plain = someLines();
  std::string gz = test::makeGzip(plain);
  // Both fills overwrite the trailer's 4-byte size field: 0 claims empty output and 0xff claims
  // just under 4 GiB, and neither matches the real length.
  for (uint8_t fill : {uint8_t(0), uint8_t(0xff)}) {
    std::string lying = gz;
    for (size_t i = lying.size() - 4; i < lying.size(); ++i)
      lying[i] = char(fill);
    // The size in the trailer is checked too, so the stream is refused, but without a
    // 4 GiB allocation or a short read first.
    EXPECT_FALSE(gunzip(lying, size_t(1) << 30)) << int(fill);
  }
}

}  // namespace
}  // namespace fz
