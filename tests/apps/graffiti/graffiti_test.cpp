// Graffiti: the wall's commands and events, who drew, the chat line of a wipe, the photograph
// a minute after the first line (frame, exact SVG, reel page, wipe), retries when the store
// refuses, and kept states, hostile ones included.
#include "apps/graffiti/graffiti.h"

#include <gtest/gtest.h>

#include "apps/fakes.h"
#include "apps/graffiti/snapshot.h"
#include "apps/reel/reel.h"
#include "apps/registry.h"
#include "apps/session.h"
#include "support/image_bytes.h"

namespace fz::apps {
namespace {
using namespace test;
using fz::test::pngHeader;

// Builds a stroke command as a page sends it. `n` is the client's own number, and the broadcast in
// LinesGoToEveryone shows the session assigns `i` itself. Colour and width default to 0.
Msg line(int n, Json p, int c = 0, int w = 0) {
  return Msg(
      Json{{"type", "app"}, {"id", 1}, {"kind", "line"}, {"n", n}, {"c", c}, {"w", w}, {"p", p}});
}
// A command with no fields besides its kind, such as "undo" or "clear".
Msg word(const std::string& kind) {
  return Msg(Json{{"type", "app"}, {"id", 1}, {"kind", kind}});
}
// The smallest piece the wall accepts: two points. DroppedPieces shows a single point is refused.
const Json kShort = Json::parse("[[0.1,0.1],[0.2,0.2]]");

// Anon has an empty name, so the tests can check that nameless drawers are left out of a page's
// `by` list and named "Someone" in a wipe line. The reel shares the shelf, so its pages can be
// read back under "reel".
class GraffitiTest : public ::testing::Test {
 protected:
  GraffitiTest() {
    chat_.setViewers({ann_, bob_, anon_});
    env_.shelf = shelf_;
    env_.movie = movie_;
    env_.reel = reel_;
    env_.now = clock_.fn();
    session_ = start();
  }
  // Starts the graffiti session over whatever the shelf holds, so calling it again after Stop or a
  // `put` replays a restart.
  std::shared_ptr<Session> start() {
    return Start(*findKind("graffiti"), 1, "Ann", env_, chat_.send(), chat_.viewers());
  }
  Json lines() { return session_->Info(ann_)["view"]["lines"]; }
  // Moves the clock in one jump and ticks once. A minute passed this way is seen by a single Tick,
  // not in 250 ms steps.
  void wait(std::chrono::milliseconds d) {
    clock_.advance(d);
    session_->Tick();
  }

  Viewer ann_{1, "Ann"};
  Viewer bob_{2, "Bob"};
  Viewer anon_{3, ""};
  FakeChat chat_;
  FakeClock clock_;
  std::shared_ptr<FakeShelf> shelf_ = std::make_shared<FakeShelf>();
  std::shared_ptr<FakeMovie> movie_ = std::make_shared<FakeMovie>();
  std::shared_ptr<Reel> reel_ = NewReel(shelf_);
  Env env_;
  std::shared_ptr<Session> session_;
};

TEST_F(GraffitiTest, LinesGoToEveryoneAndShowInTheView) {
  session_->Message(ann_, line(1, kShort, 3, 2));
  auto sent = chat_.matching(ofType("app", "line"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].to, 0);
  EXPECT_EQ(sent[0].message["line"],
            Json::parse(R"({"i":1,"c":3,"w":2,"p":[[0.1,0.1],[0.2,0.2]]})"));
  EXPECT_EQ(lines().size(), 1u);
  // Only the line event goes out; no full view is sent per stroke.
  EXPECT_TRUE(chat_.matching(ofType("app", "view")).empty());  // pages add pieces themselves
}

// A single point, a string and an empty list are all dropped, as is a colour-9 line without type
// or id; none of them reaches the chat.
TEST_F(GraffitiTest, DroppedPiecesSendNothing) {
  for (Json bad : {Json::parse("[[0.1,0.1]]"), Json("x"), Json::array()})
    session_->Message(ann_, line(1, bad));
  session_->Message(ann_, Msg(Json{{"kind", "line"}, {"c", 9}, {"w", 0}, {"p", kShort}}));
  EXPECT_TRUE(chat_.sent().empty());
}

// Ann's stroke gets id 1 and Bob's id 2. Bob's undo removes only his own id 2. Anon's undo sends
// nothing. Bob's erase at (0.15, 0.15) touches Ann's stroke from 0.1 to 0.2, so it removes id 1
// though Bob did not draw it.
TEST_F(GraffitiTest, UndoAndEraseSendTheGoneIds) {
  session_->Message(ann_, line(1, kShort));
  session_->Message(bob_, line(1, Json::parse("[[0.8,0.8],[0.9,0.9]]")));
  session_->Message(bob_, word("undo"));
  session_->Message(anon_, word("undo"));  // drew nothing
  session_->Message(bob_, Msg(Json{{"kind", "erase"}, {"p", Json::parse("[[0.15,0.15]]")}}));
  auto erased = chat_.matching(ofType("app", "erase"));
  ASSERT_EQ(erased.size(), 2u);
  EXPECT_EQ(erased[0].message["ids"], Json({2}));
  EXPECT_EQ(erased[1].message["ids"], Json({1}));
  EXPECT_TRUE(lines().empty());
}

// The said line carries page 0, that is, it links to no reel page.
TEST_F(GraffitiTest, ClearWipesAndSaysWhoAndAnEmptyWallSaysNothing) {
  session_->Message(ann_, word("clear"));
  EXPECT_TRUE(chat_.sent().empty());
  EXPECT_TRUE(movie_->said().empty());
  session_->Message(ann_, line(1, kShort));
  session_->Message(anon_, word("clear"));
  EXPECT_EQ(chat_.matching(ofType("app", "clear")).size(), 1u);
  ASSERT_EQ(movie_->said().size(), 1u);
  EXPECT_EQ(movie_->said()[0],
            (std::pair<std::string, int64_t>{"Someone wiped the graffiti off", 0}));
  session_->Message(bob_, line(1, kShort));
  session_->Message(bob_, word("clear"));
  EXPECT_EQ(movie_->said().back().first, "Bob wiped the graffiti off");
}

// Lines are drawn at 0 s, 30 s and 50 s. At 59.75 s nothing has been grabbed. The tick at exactly
// 60 s after the first line grabs and keeps the picture. `by` is Ann then Bob: Anon's nameless
// line is skipped. The picture's At and Title come from the frame, while W 1280 comes from what
// `keep` returns. The photo is followed by one turn event, one view per viewer (three here) and an
// emptied wall.
TEST_F(GraffitiTest, AMinuteAfterTheFirstLineTheWallIsPhotographedIntoTheReel) {
  Movie::Frame frame{pngHeader(640, 360), {"", 640, 360, 12.5, "Film"}, ""};
  movie_->setFrame(frame);
  session_->Message(ann_, line(1, kShort));  // 10:00:00
  wait(std::chrono::seconds(30));
  session_->Message(anon_, line(1, kShort));
  wait(std::chrono::seconds(20));  // 10:00:50
  session_->Message(bob_, line(1, kShort));
  wait(std::chrono::milliseconds(9750));
  EXPECT_EQ(movie_->grabs(), 0);
  EXPECT_EQ(reel_->Version(), 0);
  chat_.clear();
  wait(std::chrono::milliseconds(250));  // 10:01:00
  ASSERT_EQ(reel_->Version(), 1);
  auto pages = reel_->Pages();
  EXPECT_EQ(pages[0].by, (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(pages[0].picture.At, 12.5);
  EXPECT_EQ(pages[0].picture.Title, "Film");
  EXPECT_EQ(pages[0].picture.W, 1280);
  ASSERT_EQ(movie_->kept().size(), 1u);
  EXPECT_EQ(movie_->kept()[0].first, "image/svg+xml");
  EXPECT_EQ(
      movie_->kept()[0].second,
      snapshotSvg(std::vector<Stroke>(3, Stroke{0, 0, 0, {{0.1, 0.1}, {0.2, 0.2}}, 0}), frame));
  EXPECT_EQ(chat_.matching(ofType("app", "turn")).size(), 1u);
  EXPECT_EQ(chat_.matching(ofType("app", "view")).size(), 3u);
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(Json::parse(*shelf_->Load("reel"))[0]["by"], Json({"Ann", "Bob"}));

  // Ids continue after the wipe (4 follows 3), and the new minute is counted from this line.
  session_->Message(ann_, line(1, kShort));  // 10:01:05 starts the next minute
  EXPECT_EQ(lines()[0]["i"], 4);
  wait(std::chrono::seconds(59));
  EXPECT_EQ(reel_->Version(), 1);
  wait(std::chrono::seconds(1));
  EXPECT_EQ(reel_->Version(), 2);
  EXPECT_EQ(reel_->Pages()[1].by, std::vector<std::string>{"Ann"});
}

// The default FakeMovie frame is an error with no PNG. The wall is still kept, drawn on the black
// background without an <image>.
TEST_F(GraffitiTest, AFailedGrabStillPhotographsTheDrawingOnBlack) {
  session_->Message(ann_, line(1, kShort));
  wait(std::chrono::seconds(60));
  ASSERT_EQ(movie_->kept().size(), 1u);
  EXPECT_EQ(movie_->kept()[0].second.find("<image"), std::string::npos);
  EXPECT_EQ(reel_->Version(), 1);
}

// Keeping fails, so the first minute grabs once and tries once. Each of the next eight 250 ms
// ticks retries: 9 attempts and still 1 grab.
TEST_F(GraffitiTest, ARefusedPhotographRetriesWithTheSameFrameUntilStored) {
  movie_->setFrame({pngHeader(2, 2), {"", 2, 2, 1, "Film"}, ""});
  movie_->failKeeping("no room for more pictures this session");
  session_->Message(ann_, line(1, kShort));
  wait(std::chrono::seconds(60));
  for (int i = 0; i < 8; ++i)
    wait(std::chrono::milliseconds(250));
  EXPECT_EQ(movie_->keeps(), 9);
  EXPECT_EQ(movie_->grabs(), 1);
  EXPECT_EQ(reel_->Version(), 0);
  // Bob's stroke is drawn during the retries. The successful keep must contain it: (0.5, 0.5) to
  // (0.6, 0.6) on 1280×720 gives 640,360 768,432. So each retry rebuilds the SVG from the current
  // wall over the one grabbed frame.
  session_->Message(bob_, line(1, Json::parse("[[0.5,0.5],[0.6,0.6]]")));  // still drawing
  movie_->failKeeping("");
  wait(std::chrono::milliseconds(250));
  EXPECT_EQ(movie_->grabs(), 1);
  ASSERT_EQ(movie_->kept().size(), 1u);
  EXPECT_NE(movie_->kept()[0].second.find("640.0,360.0 768.0,432.0"),
            std::string::npos);  // rebuilt
  EXPECT_EQ(reel_->Version(), 1);
}

// Clearing while a keep is pending discards the grabbed frame. The next minute must grab again, so
// there are 2 grabs.
TEST_F(GraffitiTest, AWipeDropsTheGrabbedFrame) {
  movie_->failKeeping("full");
  session_->Message(ann_, line(1, kShort));
  wait(std::chrono::seconds(60));
  session_->Message(ann_, word("clear"));
  movie_->failKeeping("");
  session_->Message(ann_, line(1, kShort));
  wait(std::chrono::seconds(60));
  EXPECT_EQ(movie_->grabs(), 2);
}

// An emptied wall at the minute keeps nothing. Bob's later line starts a fresh minute, and the
// page credits only Bob, not Ann's undone stroke.
TEST_F(GraffitiTest, UndoingEverythingEndsTheDrawingWithoutAPicture) {
  session_->Message(ann_, line(1, kShort));
  session_->Message(ann_, word("undo"));
  wait(std::chrono::seconds(61));
  EXPECT_EQ(movie_->keeps(), 0);
  session_->Message(bob_, line(1, kShort));
  wait(std::chrono::seconds(60));
  EXPECT_EQ(reel_->Pages().at(0).by, std::vector<std::string>{"Bob"});
}

// With no reel, the minute never grabs, and the wall keeps its lines even after two minutes.
TEST_F(GraffitiTest, WithoutAReelNothingIsPhotographed) {
  env_.reel = nullptr;
  session_ = start();
  session_->Message(ann_, line(1, kShort));
  wait(std::chrono::seconds(120));
  EXPECT_EQ(movie_->grabs(), 0);
  EXPECT_EQ(lines().size(), 1u);
}

TEST_F(GraffitiTest, TheWallAndItsNamesComeBackWithoutOwnersAndTheMinuteRestarts) {
  session_->Message(ann_, line(1, kShort));
  session_->Message(bob_, line(1, kShort));
  session_->Stop();
  Json kept = Json::parse(*shelf_->Load("graffiti"));
  EXPECT_EQ(kept["by"], Json({"Ann", "Bob"}));
  EXPECT_EQ(kept["lines"].size(), 2u);
  clock_.advance(std::chrono::seconds(300));
  session_ = start();
  EXPECT_EQ(lines().size(), 2u);
  session_->Message(ann_, word("undo"));
  EXPECT_EQ(lines().size(), 2u);  // owners are not kept
  session_->Message(ann_, line(1, kShort));
  EXPECT_EQ(lines()[2]["i"], 3);
  wait(std::chrono::seconds(59));
  EXPECT_EQ(reel_->Version(), 0);
  wait(std::chrono::seconds(1));
  EXPECT_EQ(reel_->Pages().at(0).by, (std::vector<std::string>{"Ann", "Bob"}));
}

// One kept document and what loading it must yield.
struct KeptCase {
  std::string name;
  std::string kept;
  Json wantIds;      // the ids on the wall after loading
  int64_t wantNext;  // the id of the next line drawn
};

class GraffitiKept : public GraffitiTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(GraffitiKept, LoadsOnlyStrokesAGuestCouldHaveDrawn) {
  shelf_->put("graffiti", GetParam().kept);
  session_ = start();
  Json ids = Json::array();
  for (const Json& stroke : lines())
    ids.push_back(stroke["i"]);
  EXPECT_EQ(ids, GetParam().wantIds);
  // The next id is checked as well, so a kept id is never reused and huge or odd kept ids do not
  // overflow it.
  session_->Message(ann_, line(1, kShort));  // never reuses a kept id, never overflows
  EXPECT_EQ(lines().back()["i"], GetParam().wantNext);
}

// Wraps a JSON list of strokes into a kept wall drawn by Ann.
std::string strokes(const std::string& list) {
  return R"({"by":["Ann"],"lines":)" + list + "}";
}

// A stroke with colour 9, a negative width or one point is dropped. A huge (beyond int64) or
// fractional id, or a missing one, is replaced by an id after the highest valid one: in
// ids_out_of_order the idless stroke becomes 6 beside 5, and the next line is 7. A non-list or
// unparseable document gives an empty wall.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraffitiKept,
    ::testing::Values(
        KeptCase{"plain", strokes(R"([{"i":4,"c":1,"w":1,"p":[[0,0],[1,1]]}])"), Json({4}), 5},
        KeptCase{"colour_nine",
                 strokes(R"([{"i":1,"c":9,"w":0,"p":[[0,0],[1,1]]},)"
                         R"({"i":2,"c":0,"w":0,"p":[[0,0],[1,1]]}])"),
                 Json({2}), 3},
        KeptCase{"width_negative", strokes(R"([{"i":1,"c":0,"w":-1,"p":[[0,0],[1,1]]}])"),
                 Json::array(), 1},
        KeptCase{"one_point", strokes(R"([{"i":1,"c":0,"w":0,"p":[[0,0]]}])"), Json::array(), 1},
        KeptCase{"huge_id", strokes(R"([{"i":9.3e18,"c":0,"w":0,"p":[[0,0],[1,1]]}])"), Json({1}),
                 2},
        KeptCase{"fractional_id", strokes(R"([{"i":2.5,"c":0,"w":0,"p":[[0,0],[1,1]]}])"),
                 Json({1}), 2},
        KeptCase{"ids_out_of_order",
                 strokes(R"([{"c":0,"w":0,"p":[[0,0],[1,1]]},)"
                         R"({"i":5,"c":0,"w":0,"p":[[0,0],[1,1]]}])"),
                 Json({6, 5}), 7},
        KeptCase{"not_a_list", strokes(R"("lines")"), Json::array(), 1},
        KeptCase{"garbage", "[1,2", Json::array(), 1}),
    [](const auto& info) { return info.param.name; });

// 800 kept strokes of 64 points each; only the first 781 come back.
TEST_F(GraffitiTest, AKeptWallPastTheCapLoadsUpToIt) {
  Json list = Json::array();
  Json p = Json::array();
  for (int i = 0; i < 64; ++i)
    p.push_back(Json::array({0.5, 0.5}));
  for (int i = 0; i < 800; ++i)
    list.push_back(Json{{"i", i + 1}, {"c", 0}, {"w", 0}, {"p", p}});
  shelf_->put("graffiti", Json{{"lines", list}, {"by", Json::array()}}.dump());
  session_ = start();
  EXPECT_EQ(lines().size(), 781u);
}

}  // namespace
}  // namespace fz::apps
