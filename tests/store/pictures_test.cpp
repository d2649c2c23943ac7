// The picture store: the types it takes, the size limit to the byte, identical bytes stored
// once, the session budget, and the keeper: told of every new picture, asked after memory.
#include "store/pictures.h"

#include <gtest/gtest.h>

#include "support/image_bytes.h"

namespace fz {
namespace {
using namespace test;

// Keeps pictures in a map and counts picture lookups in asked and putPicture calls in puts. While
// failing is set, putPicture returns an error and keeps nothing.
class FakeKeeper : public PictureKeeper {
 public:
  std::optional<StoredPicture> picture(const std::string& id) override {
    ++asked;
    auto found = kept.find(id);
    if (found == kept.end()) return std::nullopt;
    return found->second;
  }
  std::string putPicture(const std::string& id, const std::string& mime,
                         const std::string& bytes) override {
    ++puts;
    if (failing) return "disk full";
    kept[id] = StoredPicture{mime, bytes};
    return "";
  }
  std::map<std::string, StoredPicture> kept;
  int asked = 0;
  int puts = 0;
  bool failing = false;
};

// Strips the "asset:" prefix from a reference, leaving the bare id that get and the keeper use.
std::string idOf(const apps::Picture& picture) {
  return picture.Ref.substr(kAssetPrefix.size());
}

struct TypeCase {
  std::string mime;
  bool taken;
};

class PictureTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(PictureTypes, TakesOnlyWhatPagesShowSafely) {
  Pictures store(nullptr);
  // The same PNG bytes are put under every type, and get returns the declared type. So for the
  // types that are taken, the store does not check the bytes against the declared type here.
  auto put = store.put(pngHeader(4, 2), GetParam().mime);
  if (!GetParam().taken) {
    EXPECT_EQ(put.error, "not a picture the pages can have");
    EXPECT_EQ(store.total(), 0);
    return;
  }
  ASSERT_EQ(put.error, "");
  EXPECT_TRUE(put.picture.Ref.starts_with("asset:"));
  EXPECT_TRUE(isPictureId(idOf(put.picture))) << put.picture.Ref;
  auto got = store.get(idOf(put.picture));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->mime, GetParam().mime);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureTypes,
    ::testing::Values(TypeCase{"image/png", true}, TypeCase{"image/jpeg", true},
                      TypeCase{"image/gif", true}, TypeCase{"image/webp", true},
                      TypeCase{"image/svg+xml", true}, TypeCase{"image/bmp", false},
                      TypeCase{"image/x-icon", false}, TypeCase{"text/html", false},
                      TypeCase{"", false}, TypeCase{"IMAGE/PNG", false}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so every other character becomes
      // '_' and the empty type is named none.
      std::string name = info.param.mime.empty() ? "none" : info.param.mime;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

TEST(Pictures, TenMebibytesPassAndOneByteMoreDoesNot) {
  Pictures store(nullptr);
  // Padding a real PNG header out to kMaxPictureBytes gives exactly 10,485,760 bytes, and that
  // passes. One byte more is refused with the same message as a wrong type, and total then counts
  // only the picture that was stored.
  std::string edge = pngHeader(3, 3) + std::string(kMaxPictureBytes - pngHeader(3, 3).size(), 'x');
  ASSERT_EQ(edge.size(), 10'485'760u);
  auto put = store.put(edge, "image/png");
  EXPECT_EQ(put.error, "");
  EXPECT_EQ(put.picture.W, 3);
  EXPECT_EQ(store.put(edge + "y", "image/png").error, "not a picture the pages can have");
  EXPECT_EQ(store.total(), 10'485'760);
}

TEST(Pictures, SameBytesGiveTheSameReferenceAndAreStoredOnce) {
  auto keeper = std::make_shared<FakeKeeper>();
  Pictures store(keeper);
  auto first = store.put(gifHeader(5, 6), "image/gif");
  auto again = store.put(gifHeader(5, 6), "image/gif");
  ASSERT_EQ(first.error, "");
  EXPECT_EQ(again.picture.Ref, first.picture.Ref);
  EXPECT_EQ(again.picture.W, 5);
  EXPECT_EQ(again.picture.H, 6);
  EXPECT_EQ(store.total(), int64_t(gifHeader(5, 6).size()));
  // The repeated put is answered from what the store already holds: total counts the bytes once
  // and the keeper is told only once.
  EXPECT_EQ(keeper->puts, 1);
  auto other = store.put(gifHeader(5, 7), "image/gif");
  EXPECT_NE(other.picture.Ref, first.picture.Ref);
}

TEST(Pictures, TheBudgetRefusesWhatWouldPassIt) {
  // With a budget of 100, 60 bytes fit. Another 41 would reach 101 and is refused, while 40
  // reaches exactly 100 and is taken. Repeating the first 60 bytes costs nothing because they are
  // stored already.
  Pictures store(nullptr, 100);
  EXPECT_EQ(store.put(std::string(60, 'a'), "image/svg+xml").error, "");
  EXPECT_EQ(store.put(std::string(41, 'b'), "image/svg+xml").error,
            "no room for more pictures this session");
  EXPECT_EQ(store.put(std::string(40, 'c'), "image/svg+xml").error, "");
  EXPECT_EQ(store.put(std::string(60, 'a'), "image/svg+xml").error, "");  // stored already
  EXPECT_EQ(store.total(), 100);
}

TEST(Pictures, SizesComeFromTheHeaderOrTheSvgElementElseZero) {
  Pictures store(nullptr);
  EXPECT_EQ(store.put(webpLossy(40, 30), "image/webp").picture.W, 40);
  auto svg = store.put(R"(<svg width="12" height="34"/>)", "image/svg+xml").picture;
  EXPECT_EQ(svg.W, 12);
  EXPECT_EQ(svg.H, 34);
  auto bare = store.put(R"(<svg viewBox="0 0 9 9"/>)", "image/svg+xml").picture;
  EXPECT_EQ(bare.W, 0);
  EXPECT_EQ(bare.H, 0);
  // The JSON form uses lower-case keys, and zero sizes are written out rather than left off.
  EXPECT_EQ(toJson(bare), (Json{{"ref", bare.Ref}, {"w", 0}, {"h", 0}}));
}

TEST(Pictures, TheKeeperGetsEachNewPictureAndItsFailureIsIgnored) {
  auto keeper = std::make_shared<FakeKeeper>();
  keeper->failing = true;
  Pictures store(keeper);
  auto put = store.put(pngHeader(1, 1), "image/png");
  EXPECT_EQ(put.error, "");
  EXPECT_EQ(keeper->puts, 1);
  ASSERT_TRUE(store.get(idOf(put.picture)));
  // A failing keeper does not fail the put, and get of a picture stored this session never asks
  // the keeper.
  EXPECT_EQ(keeper->asked, 0);  // memory first
}

TEST(Pictures, UnknownIdsAreAskedOfTheKeeperEveryTime) {
  auto keeper = std::make_shared<FakeKeeper>();
  keeper->kept["0123456789abcdef"] = StoredPicture{"image/gif", "GIF89a"};
  Pictures store(keeper);
  for (int i = 0; i < 2; ++i) {
    auto got = store.get("0123456789abcdef");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->bytes, "GIF89a");
  }
  // Pictures found through the keeper are not kept in memory: two gets of the same id ask the
  // keeper twice, and a miss asks it as well.
  EXPECT_EQ(keeper->asked, 2);
  EXPECT_FALSE(store.get("fedcba9876543210"));
  EXPECT_EQ(keeper->asked, 3);
}

TEST(Pictures, MalformedIdsAreNotFoundAndNeverReachTheKeeper) {
  auto keeper = std::make_shared<FakeKeeper>();
  keeper->kept["0123456789ABCDEF"] = StoredPicture{"image/gif", "x"};
  Pictures store(keeper);
  // Only ids of exactly 16 lower-case hex digits reach the keeper. Upper case, 15 or 17 digits, a
  // prefixed reference, a path, a percent escape and the empty id are all refused first, even
  // though the keeper holds the upper-case id.
  for (std::string id : {"0123456789ABCDEF", "0123456789abcde", "0123456789abcdef0",
                         "asset:0123456789abcdef", "../../../etc/pas", "%30123456789abcd", ""})
    EXPECT_FALSE(store.get(id)) << id;
  EXPECT_EQ(keeper->asked, 0);
}

TEST(Pictures, WithoutAKeeperOnlyThisSessionsPicturesAreFound) {
  Pictures store(nullptr);
  EXPECT_FALSE(store.get("0123456789abcdef"));
}

}  // namespace
}  // namespace fz
