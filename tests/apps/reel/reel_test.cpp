// The graffiti reel: its 500 pages, its kept state and damaged ones, failed saves logged, the
// deck as golden text in a fixed time zone, and the viewer that sends the new deck.
#include "apps/reel/reel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "apps/game_room.h"
#include "apps/reel/viewer.h"

namespace fz::apps {
namespace {
using namespace test;

// Builds page n with the ref "asset:" plus n as 16 hex digits (n=1 gives "asset:0000000000000001",
// n=255 gives "asset:00000000000000ff") and a time of 62.5+n seconds, so page 1 sits at 63.5 s and
// shows as 1:03 in the deck.
ReelPage page(int n, std::string title = "", std::vector<std::string> by = {"Ann"}) {
  char ref[40];
  std::snprintf(ref, sizeof ref, "asset:%016x", n);
  return ReelPage{Picture{ref, 640, 360, 62.5 + n, std::move(title)}, "2026-03-07T21:05:00Z",
                  std::move(by)};
}

// Pins TZ to UTC for each test so the times in the deck are fixed, then puts the host's setting
// back.
class ReelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Both the value and whether TZ was set at all are kept, because TearDown must unset a TZ that
    // was never there rather than leave it empty.
    oldTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    // tzset makes the C library reread TZ; without it the local-time conversions would keep the
    // old zone.
    tzset();
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

  std::string oldTz_;
  bool hadTz_ = false;
};

// 501 adds: Version counts every add, but only 500 pages are kept, so page 1 is dropped and page 2
// leads.
TEST_F(ReelTest, TheFiveHundredAndFirstPageDropsTheOldest) {
  auto shelf = std::make_shared<FakeShelf>();
  auto reel = NewReel(shelf);
  for (int n = 1; n <= 501; ++n)
    reel->Add(page(n));
  EXPECT_EQ(reel->Version(), 501);
  std::vector<std::string> refs = reel->Refs();
  ASSERT_EQ(refs.size(), 500u);
  EXPECT_EQ(refs.front(), page(2).picture.Ref);
  EXPECT_EQ(refs.back(), page(501).picture.Ref);
  // A new reel on the same shelf reads back the same 500 refs, but its Version starts at 0, so
  // Version counts only this reel's own adds.
  auto back = NewReel(shelf);
  EXPECT_EQ(back->Refs(), refs);
  EXPECT_EQ(back->Version(), 0);
}

// Loading stops at the first unreadable entry: the third page's numeric ref ends the list, so page
// 4 after it is lost too. A cut text or an object instead of an array gives an empty reel.
TEST_F(ReelTest, ADamagedKeptReelLoadsAsFarAsItReads) {
  auto shelf = std::make_shared<FakeShelf>();
  Json pages = Json::array({toJson(page(1)), toJson(page(2)), Json{{"ref", 5}}, toJson(page(4))});
  pages[1]["ref"] = "http://elsewhere/x.png";  // kept as text; the page draws only asset refs
  shelf->put("reel", pages.dump());
  EXPECT_EQ(NewReel(shelf)->Refs(),
            (std::vector<std::string>{page(1).picture.Ref, "http://elsewhere/x.png"}));
  std::string truncated = Json::array({toJson(page(1)), toJson(page(2))}).dump();
  // Dropping the last 10 characters leaves text that no longer parses as JSON.
  shelf->put("reel", truncated.substr(0, truncated.size() - 10));
  EXPECT_TRUE(NewReel(shelf)->Refs().empty());
  shelf->put("reel", "{}");
  EXPECT_TRUE(NewReel(shelf)->Refs().empty());
}

// The failed save is logged once. The next add writes both pages, so each save writes the whole
// list, not just the newest page.
TEST_F(ReelTest, AFailedSaveIsLoggedAndTheNextAddSavesEverything) {
  auto shelf = std::make_shared<FakeShelf>();
  std::vector<std::string> logged;
  auto reel = NewReel(shelf, [&](const std::string& line) { logged.push_back(line); });
  shelf->fail(true);
  reel->Add(page(1));
  ASSERT_EQ(logged, std::vector<std::string>{"Could not keep the graffiti reel: disk full"});
  shelf->fail(false);
  reel->Add(page(2));
  EXPECT_EQ(Json::parse(*shelf->Load("reel")).size(), 2u);
  EXPECT_EQ(logged.size(), 1u);
}

// The golden text shows these rules: a heading escapes * while the alt text keeps it; double
// quotes in the alt become single quotes; an empty title leaves just the time; no drawers means no
// "Drawn by" line. 4000.27 s shows as 1:06:40. The +02:00 time moves back two hours into UTC, to
// 10:30 PM on the day before.
TEST_F(ReelTest, TheDeckIsTheGoldenText) {
  auto reel = NewReel(nullptr);
  reel->Add(page(1, "Big *Film*", {"Ann", "Bob"}));
  reel->Add(page(2, "", {}));
  ReelPage late = page(3, "Film \"Two\"", {"Cy"});
  late.when = "2026-12-01T00:30:00+02:00";
  late.picture.At = 4000.27;
  reel->Add(late);
  EXPECT_EQ(
      reel->Deck(),
      "---\ntitle: Graffiti Reel\ntheme: midnight\n---\n"
      "## :spray-can: Graffiti Reel {.title}\n\n"
      "Every minute someone drew on the movie: the frame, and what they drew.\n"
      "\n---\n\n## Big \\*Film\\*, 1:03\n\n"
      "```image {alt=\"Graffiti at Big *Film*, 1:03\" w=640 h=360}\nasset:0000000000000001\n```\n"
      "\n> Drawn by Ann, Bob, Mar 7, 9:05 PM\n"
      "\n---\n\n## 1:04\n\n"
      "```image {alt=\"Graffiti at 1:04\" w=640 h=360}\nasset:0000000000000002\n```\n"
      "\n---\n\n## Film \"Two\", 1:06:40\n\n"
      "```image {alt=\"Graffiti at Film 'Two', 1:06:40\" w=640 "
      "h=360}\nasset:0000000000000003\n```\n"
      "\n> Drawn by Cy, Nov 30, 10:30 PM\n");
}

// The fixture's TearDown restores TZ. 21:05 UTC shows as 4:05 PM (UTC-5) and 12:00 UTC as 8:00 AM
// (UTC-4), so daylight saving is followed. Fractional seconds are accepted, midnight reads 12:00
// AM, and text that is not a time or has no zone gives "".
TEST_F(ReelTest, TimesFollowTheHostsTimeZone) {
  setenv("TZ", "America/New_York", 1);
  tzset();
  EXPECT_EQ(reelTime("2026-03-07T21:05:00Z"), "Mar 7, 4:05 PM");
  EXPECT_EQ(reelTime("2026-07-07T12:00:00.123Z"), "Jul 7, 8:00 AM");
  EXPECT_EQ(reelTime("2026-07-07T04:00:00Z"), "Jul 7, 12:00 AM");
  EXPECT_EQ(reelTime("yesterday"), "");
  EXPECT_EQ(reelTime("2026-07-07T04:00:00"), "");
}

// A Tick while the reel is unchanged leaves the room unflagged. After an add, the next Tick flags
// it and a later View carries the new asset.
TEST_F(ReelTest, TheViewerSendsTheNewDeckWhenAPageIsAdded) {
  GameRoom room;
  room.room.reel = NewReel(nullptr);
  room.room.reel->Add(page(1));
  ReelViewer viewer(room.room);
  std::string before = viewer.View(Viewer{1, "Ann"})["text"];
  EXPECT_NE(before.find("asset:0000000000000001"), std::string::npos);
  viewer.Tick(room.room, room.clock.now());
  EXPECT_FALSE(room.room.takeChanged());
  room.room.reel->Add(page(2));
  viewer.Tick(room.room, room.clock.now());
  EXPECT_TRUE(room.room.takeChanged());
  std::string after = viewer.View(Viewer{2, "Bob"})["text"];
  EXPECT_NE(after.find("asset:0000000000000002"), std::string::npos);
  // Without a party reel the viewer shows an empty deck.
  GameRoom bare;
  // A room with no reel still gives a view, with the same deck as a fresh empty reel.
  ReelViewer empty(bare.room);
  EXPECT_EQ(empty.View(Viewer{1, "Ann"})["text"], NewReel(nullptr)->Deck());
}

}  // namespace
}  // namespace fz::apps
