/*
 * Tests the text helpers for the stream's cards: cutting a title to a number of code points with
 * an ellipsis, fitting a font size to a width, and choosing and keeping the font file that
 * drawtext uses.
 */
#include <gtest/gtest.h>

#include "media/card_font.h"
#include "media/card_text.h"
#include "temp_folder.h"

namespace fz {
namespace {

TEST(CardText, CutsLongTextsAtCodePoints) {
  std::string sixty(60, 'x');
  // Sixty characters over a limit of 48 keep 47 and add the ellipsis, so the result is exactly 48
  // code points; a text of exactly 48 is left alone.
  EXPECT_EQ(cutText(sixty, 48), std::string(47, 'x') + "\u2026");
  EXPECT_EQ(codePoints(cutText(sixty, 48)), 48u);
  EXPECT_EQ(cutText(std::string(48, 'x'), 48), std::string(48, 'x'));
  // Letters of two and three bytes are kept whole.
  std::string accents;
  for (int i = 0; i < 50; ++i)
    accents += "\u00e9";
  EXPECT_EQ(codePoints(accents), 50u);
  std::string cut = cutText(accents, 48);
  EXPECT_EQ(codePoints(cut), 48u);
  // The 48 kept points are 47 accents and the ellipsis, and 47 two-byte accents fill the first 94
  // bytes.
  EXPECT_EQ(cut.substr(0, 94), accents.substr(0, 94));
  EXPECT_EQ(cutText("\u6f22\u5b57\u6f22\u5b57", 3), "\u6f22\u5b57\u2026");
  EXPECT_EQ(cutText("", 48), "");
}

TEST(CardText, FontSizesFitTheWidthWithinLimits) {
  struct Case {
    int width;
    size_t length;
    int smallest, largest, size;
  };
  // The sizes follow width ÷ (0.6 × length), truncated and then held between smallest and largest;
  // for example 1040 ÷ (0.6 × 50) = 34.7 gives 34, inside 24 to 36.
  const Case cases[] = {
      {1152, 48, 32, 72, 40},  // 1152 ÷ 28.8
      {1152, 5, 32, 72, 72},   // short titles stop at the largest size
      {1152, 0, 32, 72, 72},   // an empty text counts as one character
      {1152, 47, 32, 64, 40},  // 40.85, truncated
      {700, 60, 28, 56, 28},   // 19.4 raised to the smallest
      {1040, 30, 28, 56, 56}, {1040, 50, 24, 36, 34},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitFontSize(c.width, c.length, c.smallest, c.largest), c.size)
        << c.width << " / " << c.length;
  }
}

TEST(CardFont, UsesFontconfigsFileWhenItCanStandInAFilter) {
  test::TempFolder folder;
  std::string font = folder.write("Mono.ttf", "font");
  std::string colon = folder.write("Mono:Bold.ttf", "font");
  EXPECT_EQ(chooseCardFont(font, "/fallback.ttf"), font);
  EXPECT_EQ(chooseCardFont(font + "\n", "/fallback.ttf"), font);
  // A colon in the path would end the fontfile option inside the filter, so such a file falls back
  // like a missing, relative or folder path.
  EXPECT_EQ(chooseCardFont(colon, "/fallback.ttf"), "/fallback.ttf");
  EXPECT_EQ(chooseCardFont(folder.file("gone.ttf"), "/fallback.ttf"), "/fallback.ttf");
  EXPECT_EQ(chooseCardFont("", "/fallback.ttf"), "/fallback.ttf");
  EXPECT_EQ(chooseCardFont("Mono.ttf", "/fallback.ttf"), "/fallback.ttf");
  EXPECT_EQ(chooseCardFont(folder.path(), "/fallback.ttf"), "/fallback.ttf");
}

TEST(CardFont, IsAFontFileOnThisMachine) {
  const std::string& font = cardFont();
  EXPECT_EQ(font.front(), '/');
  std::string extension = font.substr(font.rfind('.'));
  EXPECT_TRUE(extension == ".ttf" || extension == ".otf" || extension == ".ttc") << font;
  // A second call returns the same string object, so the font is looked up once and then kept.
  EXPECT_EQ(&cardFont(), &font);
}

}  // namespace
}  // namespace fz
