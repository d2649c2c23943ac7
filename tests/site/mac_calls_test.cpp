// What a site process may ask of the application, with every check in between.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "site/process/mac_calls.h"
#include "store/party.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

// Fixture opening a fresh party file in a temporary folder for each test, with MacHooks whose
// callbacks only record what reaches them, so tests see which events MacCalls let through and with
// what values.
class MacCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenedParty opened = openParty(dir_ / "party.fizzmoot", "");
    ASSERT_TRUE(opened.party) << opened.error;
    party_ = std::move(opened.party);
  }

  // Each call builds new hooks over the same party and the same record vectors, so several
  // MacCalls objects report into one set of lists; only "bingo" counts as an activity kind.
  MacHooks hooks() {
    MacHooks h;
    h.log = [this](const std::string& line) { logged_.push_back(line); };
    h.docAt = [this](const std::string& place) { places_.push_back(place); };
    h.docPages = [this](int64_t n) { pages_.push_back(n); };
    h.turned = [this](int64_t n) { turned_.push_back(n); };
    h.arrived = [this](const std::string& name) { arrived_.push_back(name); };
    h.party = party_;
    h.isActivityKind = [](std::string_view name) { return name == "bingo"; };
    return h;
  }

  // An empty error means the call was accepted, even when the event is then ignored.
  RpcResult event(MacCalls& calls, const std::string& kind, const std::string& text, int64_t n) {
    return calls.handle("Mac.Event", {{"Kind", kind}, {"Text", text}, {"N", n}});
  }

  test::TempDir dir_;
  std::shared_ptr<Party> party_;
  std::vector<std::string> logged_, places_, arrived_;
  std::vector<int64_t> pages_, turned_;
};

TEST_F(MacCallsTest, EventsAreCheckedBeforeTheyAct) {
  MacCalls calls(hooks());
  struct Case {
    std::string kind;
    std::string text;
    int64_t n;
    std::string error;
  };
  // docAt needs a leading '/' and refuses a 4001-character text; docPages takes 100000 but drops 0
  // and 100001; turned drops negatives; arrived drops a 31-character name; unknown kinds pass
  // without effect. Dropped events still return no error, so only the recorded vectors show them.
  const Case cases[] = {
      {"docAt", "/db/table?_sort=name", 0, ""},
      {"docAt", "db/table", 0, "not a page"},
      {"docAt", "", 0, "not a page"},
      {"docAt", "/" + std::string(4000, 'x'), 0, "not a page"},
      {"docPages", "", 100000, ""},
      {"docPages", "", 100001, ""},  // ignored
      {"docPages", "", 0, ""},       // ignored
      {"turned", "", 3, ""},
      {"turned", "", -1, ""},  // ignored
      {"arrived", "Sam", 0, ""},
      {"arrived", std::string(31, 'a'), 0, ""},  // ignored
      {"log", "line\x01with\ttabs", 0, ""},
      {"log", std::string(3000, 'y'), 0, ""},
      {"unknown", "", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(event(calls, c.kind, c.text, c.n).error, c.error) << c.kind << " " << c.text.size();
  EXPECT_EQ(places_, std::vector<std::string>{"/db/table?_sort=name"});
  EXPECT_EQ(pages_, std::vector<int64_t>{100000});
  EXPECT_EQ(turned_, std::vector<int64_t>{3});
  EXPECT_EQ(arrived_, std::vector<std::string>{"Sam"});
  ASSERT_EQ(logged_.size(), 2u);
  EXPECT_EQ(logged_[0], "line with tabs");
  // Each control character, \x01 and the tab alike, becomes one space, giving "line with tabs",
  // and the 3000-character line is cut to 2000.
  EXPECT_EQ(logged_[1], std::string(2000, 'y'));

  // Text that is not UTF-8 is refused, whatever the kind.
  EXPECT_EQ(event(calls, "log", "bad \xff", 0).error, "not text");
  // A Kind that is not text gives "bad Kind"; an unknown method gives "unknown call".
  EXPECT_EQ(calls.handle("Mac.Event", {{"Kind", 5}}).error, "bad Kind");
  EXPECT_EQ(calls.handle("Mac.Nothing", nullptr).error, "unknown call");
}

TEST_F(MacCallsTest, OnlyActivityKindsAndTheReelAreKept) {
  MacCalls calls(hooks());
  auto save = [&](const std::string& name, const std::string& bytes) {
    return calls.handle("Mac.Save", toJson(SiteKept{name, bytes, true})).error;
  };
  // Save keeps only names the activity-kind hook accepts, plus "reel"; any other name, a path-like
  // one, or a payload over kMaxKept gives "not kept".
  EXPECT_EQ(save("bingo", "state"), "");
  EXPECT_EQ(save("reel", "frames"), "");
  EXPECT_EQ(save("settings", "x"), "not kept");
  EXPECT_EQ(save("../bingo", "x"), "not kept");
  EXPECT_EQ(save("bingo", std::string(kMaxKept + 1, 'x')), "not kept");

  std::string error;
  SiteKept loaded = siteKeptFrom(calls.handle("Mac.Load", "bingo").reply, error);
  EXPECT_TRUE(loaded.OK);
  EXPECT_EQ(loaded.B, "state");
  // Load answers OK false for a name never kept and for an argument that is not a string.
  EXPECT_FALSE(siteKeptFrom(calls.handle("Mac.Load", "settings").reply, error).OK);
  EXPECT_FALSE(siteKeptFrom(calls.handle("Mac.Load", 7).reply, error).OK);

  MacHooks closed = hooks();
  closed.party = nullptr;
  MacCalls noParty(closed);
  // With no party in the hooks nothing is kept, even under an allowed name.
  EXPECT_EQ(noParty.handle("Mac.Save", toJson(SiteKept{"bingo", "s", true})).error, "not kept");
}

TEST_F(MacCallsTest, PicturesAreCheckedAndLimitedPerSite) {
  MacCalls calls(hooks());
  auto put = [&](const std::string& id, const std::string& mime, size_t size) {
    return calls
        .handle("Mac.PutPicture", toJson(SitePicture{id, mime, std::string(size, 'p'), true}))
        .error;
  };
  // An id must be 16 lowercase hex digits; upper case, 15 digits, text/html and a size over
  // kMaxPicture are each refused.
  EXPECT_EQ(put("0123456789abcdef", "image/png", 10), "");
  EXPECT_EQ(put("0123456789ABCDEF", "image/png", 10), "not a picture");
  EXPECT_EQ(put("0123456789abcde", "image/png", 10), "not a picture");
  EXPECT_EQ(put("0123456789abcdee", "text/html", 10), "not a picture");
  EXPECT_EQ(put("0123456789abcdee", "image/png", kMaxPicture + 1), "not a picture");

  std::string error;
  RpcResult found = calls.handle("Mac.Picture", "0123456789abcdef");
  SitePicture got = sitePictureFrom(found.reply, error);
  EXPECT_TRUE(got.OK);
  EXPECT_EQ(got.Mime, "image/png");
  EXPECT_EQ(found.bytes, std::string(10, 'p')) << "the bytes travel beside the reply";
  EXPECT_TRUE(got.B.empty());
  // An id never stored and one that isn't hex both come back with OK false.
  EXPECT_FALSE(sitePictureFrom(calls.handle("Mac.Picture", "ffffffffffffffff").reply, error).OK);
  EXPECT_FALSE(sitePictureFrom(calls.handle("Mac.Picture", "../party").reply, error).OK);

  // 400 MiB in all per site process: the forty-first full-size picture finds no room.
  for (int i = 1; i <= 39; ++i)
    ASSERT_EQ(put(fmt::format("{:016x}", i), "image/webp", kMaxPicture), "") << i;
  EXPECT_EQ(put("00000000000000ff", "image/webp", kMaxPicture),
            "no room for more pictures this session");
  // Once a full-size picture finds no room, even a 1-byte one is refused with the same message.
  EXPECT_EQ(put("00000000000000fe", "image/gif", 1), "no room for more pictures this session");
  // A new site process starts with room again.
  MacCalls next(hooks());
  // The room is counted for each MacCalls object although both share one party, so next accepts a
  // picture at once.
  EXPECT_EQ(
      next.handle("Mac.PutPicture", toJson(SitePicture{"00000000000000fd", "image/gif", "g", true}))
          .error,
      "");
}

}  // namespace
}  // namespace fz
