/*
 * Tests two base64 encoders, an unbase64 decoder and two random sources. base64 uses the standard
 * alphabet with padding, and base64Url uses '-' and '_' with no padding. unbase64 accepts only
 * padded standard text and returns nullopt for anything else. randomBytes is checked for length
 * and variation, and randomToken for length, alphabet and uniqueness.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "util/base64.h"
#include "util/random.h"

namespace fz {
namespace {

struct Base64Case {
  std::string bytes;
  std::string standard;
  std::string urlSafe;
};

TEST(Base64, EncodesKnownVectorsInBothAlphabets) {
  // The "\xfb\xff" row shows the alphabets differ only where standard has '+' and '/', and the
  // URL-safe form drops the '=' padding.
  const Base64Case cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {std::string("\xfb\xff", 2), "+/8=", "-_8"},
      {std::string("\x00\x00\x00", 3), "AAAA", "AAAA"},
      {std::string("\xff\xff\xff\xff", 4), "/////w==", "_____w"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64(c.bytes), c.standard) << c.standard;
    EXPECT_EQ(base64Url(c.bytes), c.urlSafe) << c.urlSafe;
    EXPECT_EQ(unbase64(c.standard), c.bytes) << c.standard;
  }
}

TEST(Base64, GivesBackEveryByteAtEveryLength) {
  std::string bytes;
  // 167 is odd, so i*167+13 mod 256 runs through every byte value once in each 256 steps (i=0
  // gives 13, i=1 gives 180).
  for (int i = 0; i < 520; ++i)
    bytes += static_cast<char>((i * 167 + 13) % 256);
  // Steps of 37 give lengths 0, 37, 74, 111, ..., 518, whose remainders mod 3 cycle through 1, 2
  // and 0, so every padding case is hit.
  for (size_t length = 0; length <= bytes.size(); length += 37) {
    std::string part = bytes.substr(0, length);
    EXPECT_EQ(unbase64(base64(part)), part) << length;
    // For example, length 37 gives (37+2)/3*4 = 52 characters.
    EXPECT_EQ(base64(part).size(), (length + 2) / 3 * 4);
  }
}

TEST(Base64, RefusesWhatIsNotPaddedStandardBase64) {
  // Refused in turn: missing padding, short padding, too much padding, data after '=', a character
  // outside the alphabet, the URL-safe alphabet, text after a padded group, and leading padding.
  for (const char* text : {"Zg", "Zg=", "Z===", "Zg=a", "Zm9v!A==", "-_8=", "Zg==Zm9v", "=AAA"})
    EXPECT_EQ(unbase64(text), std::nullopt) << text;
}

TEST(RandomBytes, GivesTheAskedLengthAndVaries) {
  EXPECT_EQ(randomBytes(0), "");
  EXPECT_EQ(randomBytes(1).size(), 1u);
  std::string a = randomBytes(32), b = randomBytes(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_NE(a, std::string(32, '\0'));
}

TEST(RandomToken, IsTwentyTwoUrlSafeCharactersAndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string token = randomToken();
    ASSERT_EQ(token.size(), 22u);
    for (char c : token)
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') << token;
    seen.insert(token);
  }
  // 200 tokens going into a set of size 200 means no two were equal.
  EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace fz
