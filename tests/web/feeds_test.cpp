// The host's state as guests receive it.
#include <gtest/gtest.h>

#include "web/feeds.h"

namespace fz {
namespace {
using namespace std::chrono_literals;

class FeedsTest : public ::testing::Test {
 protected:
  Feeds::TimePoint now_{std::chrono::seconds(1000)};
  // Feeds reads time only through this lambda, so tests move the clock by adding to now_.
  Feeds feeds_{[this] { return now_; }};
};

TEST_F(FeedsTest, BroadcastsTheClockOnJumpsAndEveryTenSeconds) {
  EXPECT_TRUE(feeds_.setPosition("t1", 5.0));  // no clock before
  now_ += 2s;
  EXPECT_FALSE(feeds_.setPosition("t1", 7.0));  // steady
  now_ += 2s;
  // The last broadcast put position 5 at t=1000, so at t=1004 the expected position is 9 and 14
  // counts as a jump.
  auto seek = feeds_.setPosition("t1", 14.0);  // 5 s ahead of 9
  ASSERT_TRUE(seek);
  EXPECT_EQ((*seek)["clock"]["position"], 14.0);
  // Each report keeps pace with the clock, so none is a jump; i=5 is exactly 10 s after the
  // broadcast at 1004 and is not sent, while i=6 at 12 s is.
  for (int i = 1; i <= 6; ++i) {
    now_ += 2s;
    bool sent = feeds_.setPosition("t1", 14.0 + 2 * i).has_value();
    EXPECT_EQ(sent, i == 6) << i;  // the first report more than 10 s after the last broadcast
  }
  now_ += 1s;
  // A different token is broadcast at once, whatever the time since the last broadcast.
  EXPECT_TRUE(feeds_.setPosition("t2", 25.0));  // a new item
}

TEST_F(FeedsTest, ExtrapolatesAndRoundsTheClock) {
  EXPECT_TRUE(feeds_.clockValue().is_null());
  feeds_.setPosition("t", 10.0);
  // 1.234567 s later the position is 11.234567: clockValue rounds it to two decimals and
  // position() does not.
  now_ += 1234567us;
  Json clock = feeds_.clockValue();
  EXPECT_EQ(clock["token"], "t");
  EXPECT_DOUBLE_EQ(clock["position"].get<double>(), 11.23);
  EXPECT_NEAR(*feeds_.position(), 11.234567, 1e-9);
}

TEST_F(FeedsTest, ClearingSubtitlesClearsTheClock) {
  feeds_.setSubtitles("t", {SubTrack{"0", "English", "en", false, {{1, 2, "a"}}}});
  feeds_.setPosition("t", 3);
  // The two messages published are an empty subtitle list and a null clock, and after them hello,
  // cues and lines all show nothing.
  auto messages = feeds_.clearSubtitles();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].dump(), R"({"type":"subs","token":null,"tracks":[]})");
  EXPECT_EQ(messages[1].dump(), R"({"type":"clock","clock":null})");
  EXPECT_TRUE(feeds_.hello()["clock"].is_null());
  EXPECT_FALSE(feeds_.cues("t", "0"));
  EXPECT_TRUE(feeds_.lines().empty());
}

TEST_F(FeedsTest, OffersTracksWithoutCuesAndServesCuesByToken) {
  auto messages = feeds_.setSubtitles(
      "42", {SubTrack{"0", "English", "en", false, {{1, 2, "first"}}},
             SubTrack{"1", "Français", "fr", true, {{12.5, 15.25, "deux\nlignes"}}}});
  // The subs message lists each track without its cues; cues are fetched separately by token and
  // track id.
  EXPECT_EQ(
      messages.at(0).dump(),
      R"({"type":"subs","token":"42","tracks":[{"id":"0","label":"English","lang":"en","default":false},)"
      R"({"id":"1","label":"Français","lang":"fr","default":true}]})");
  ASSERT_TRUE(feeds_.cues("42", "1"));
  // A cue is serialized as [start, end, text].
  EXPECT_EQ(cueJson(feeds_.cues("42", "1")->at(0)).dump(), R"([12.5,15.25,"deux\nlignes"])");
  // A wrong token or a wrong track id both give no cues.
  EXPECT_FALSE(feeds_.cues("41", "1"));
  EXPECT_FALSE(feeds_.cues("42", "2"));
  EXPECT_EQ(feeds_.lines().at(0).Text, "deux\nlignes");  // the default track
}

TEST_F(FeedsTest, WritesScheduleRowsWithNullsAndOptionalData) {
  Json message =
      feeds_.setSchedule({ScheduleRow{"Film", 5400, 1700000000, std::nullopt, false, true},
                          ScheduleRow{"Data", 0, std::nullopt, std::nullopt, true, false}});
  // start is written as null when absent and pages as null, while "data" appears only on the row
  // where it is true.
  EXPECT_EQ(message["rows"].dump(),
            R"([{"title":"Film","duration":5400,"start":1700000000,"pages":null,"cc":true},)"
            R"({"title":"Data","duration":0,"start":null,"pages":null,"data":true,"cc":false}])");
  // "now" is real wall-clock time rather than the test's clock, hence the 5 s tolerance.
  double wall =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_NEAR(message["now"].get<double>(), wall, 5.0);
  Json hello = feeds_.hello();
  EXPECT_EQ(hello["schedule"]["rows"].size(), 2u);
  // With no document set, hello still carries a doc message whose doc is null.
  EXPECT_EQ(hello["doc"].dump(), R"({"type":"doc","doc":null})");
}

TEST_F(FeedsTest, KeysWhatIsPlayingByItsPath) {
  // The 16-character key depends only on the path: a new title or paged flag keeps it, another
  // path changes it, and an empty path clears it.
  feeds_.setPlaying("/films/a.mp4", "A", false);
  Playing first = feeds_.playing();
  EXPECT_EQ(first.key.size(), 16u);
  feeds_.setPlaying("/films/b.mp4", "B", false);
  EXPECT_NE(feeds_.playing().key, first.key);
  feeds_.setPlaying("/films/a.mp4", "A", true);
  EXPECT_EQ(feeds_.playing().key, first.key);
  EXPECT_TRUE(feeds_.playing().paged);
  feeds_.setPlaying("", "", false);
  EXPECT_TRUE(feeds_.playing().key.empty());
  feeds_.setShowing("/films/a.mp4", "A");
  EXPECT_EQ(feeds_.showing()->title, "A");
  // An empty path clears what is showing.
  feeds_.setShowing("", "");
  EXPECT_FALSE(feeds_.showing());
}

}  // namespace
}  // namespace fz
