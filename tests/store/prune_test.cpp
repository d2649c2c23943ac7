// Pruning the party's pictures: ids referenced from kept state stay, the rest go, and the
// file gives the space back.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/party.h"
#include "store/picture_refs.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

struct RefCase {
  std::string name;
  std::string text;
  std::vector<std::string> want;
};

class PictureRefs : public ::testing::TestWithParam<RefCase> {};

// An id is 16 lower-case hex digits after "asset:" and must be followed by the end of the text or
// a character that is not a letter, digit or underscore. So ".png" still ends it, and the inner
// prefix of "asset:asset:" still matches.
TEST_P(PictureRefs, FindsAssetIdsEndingAtAWordBoundary) {
  EXPECT_EQ(referencedPictures(GetParam().text), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureRefs,
    ::testing::Values(
        RefCase{"in_json", R"({"ref":"asset:0123456789abcdef","w":1})", {"0123456789abcdef"}},
        RefCase{"two",
                "asset:aaaaaaaaaaaaaaaa asset:bbbbbbbbbbbbbbbb",
                {"aaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbb"}},
        RefCase{"at_the_end", "asset:0123456789abcdef", {"0123456789abcdef"}},
        RefCase{"seventeen_digits", "asset:0123456789abcdef0", {}},
        RefCase{"letter_after", "asset:0123456789abcdefg", {}},
        RefCase{"underscore_after", "asset:0123456789abcdef_", {}},
        RefCase{"dot_after", "asset:0123456789abcdef.png", {"0123456789abcdef"}},
        RefCase{"upper_case", "asset:0123456789ABCDEF", {}},
        RefCase{"fifteen", "asset:0123456789abcde\"", {}},
        RefCase{"nested_prefix", "asset:asset:0123456789abcdef", {"0123456789abcdef"}}),
    [](const auto& info) { return info.param.name; });

TEST(PrunePictures, KeepsReferencedPicturesAndShrinksTheFile) {
  test::TempDir dir;
  std::string path = dir / "party.sqlite";
  auto opened = openParty(path, "");
  ASSERT_TRUE(opened.party);
  Party& party = *opened.party;
  // 40 pictures of 256 KiB each, about 10 MiB in all, so the later size check has a wide margin.
  std::string big(256 * 1024, 'x');
  for (int i = 0; i < 40; ++i) {
    char id[17];
    // %016x pads to 16 lower-case hex digits, so i = 3 becomes 0000000000000003 and i = 39 becomes
    // 0000000000000027.
    std::snprintf(id, sizeof id, "%016x", i);
    ASSERT_EQ(party.putPicture(id, "image/png", big + std::to_string(i)), "");
  }
  ASSERT_EQ(party.Save("reel", R"([{"ref":"asset:0000000000000003"}])"), "");
  // 00000000000000ff is referenced but was never stored, so only two stored pictures are kept and
  // 38 are pruned.
  ASSERT_EQ(party.Save("office", "see asset:0000000000000027 and asset:00000000000000ff"), "");
  auto before = std::filesystem::file_size(path);

  EXPECT_EQ(party.prunePictures(), 38u);
  EXPECT_EQ(party.column("SELECT id FROM pictures ORDER BY id"),
            (std::vector<std::string>{"0000000000000003", "0000000000000027"}));
  // Only 2 of the 40 large pictures remain, so the file must drop below a quarter of its old size;
  // if the freed pages stayed in the file, this would fail.
  EXPECT_LT(std::filesystem::file_size(path), before / 4);
  EXPECT_TRUE(party.picture("0000000000000003"));
  // A second prune finds nothing left to remove and returns 0.
  EXPECT_EQ(party.prunePictures(), 0u);
}

TEST(PrunePictures, DoesNothingOnAClosedParty) {
  test::TempDir dir;
  auto opened = openParty(dir / "party.sqlite", "");
  ASSERT_TRUE(opened.party);
  opened.party->putPicture("0000000000000001", "image/png", "x");
  opened.party->close();
  // On a closed party, prunePictures returns 0 and does no work.
  EXPECT_EQ(opened.party->prunePictures(), 0u);
}

}  // namespace
}  // namespace fz
