// Sketch with three players: the lobby, turns of 80 s with a reveal, scoring 4-3-2-1 plus 1
// for the drawer, the feed, a leaving drawer, two rounds to game over and back to the lobby,
// and a word that no guesser's view or event carries.
#include "apps/sketch/sketch.h"

#include <gtest/gtest.h>

#include "apps/fakes.h"
#include "apps/registry.h"
#include "apps/session.h"

namespace fz::apps {
namespace {
using namespace test;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Every command goes to session id 1, the id the fixture starts the session with.
Msg cmd(const std::string& kind, Json extra = Json::object()) {
  extra["type"] = "app";
  extra["id"] = 1;
  extra["kind"] = kind;
  return Msg(extra);
}
Msg guess(const std::string& text) {
  return cmd("guess", {{"guess", text}});
}

class SketchTest : public ::testing::Test {
 protected:
  // Dee is listed as a viewer but never joins, so she is the watcher. The session comes from the
  // registered "sketch" kind and runs on the fake clock.
  SketchTest() {
    chat_.setViewers({ann_, bob_, cy_, dee_});
    env_.now = clock_.fn();
    session_ = Start(*findKind("sketch"), 1, "Ann", env_, chat_.send(), chat_.viewers());
  }
  Json view(const Viewer& v) { return session_->Info(v)["view"]; }
  // Timers move only on Tick, so waiting means advancing the clock and then ticking.
  void wait(milliseconds d) {
    clock_.advance(d);
    session_->Tick();
  }
  // Ann, Bob and Cy join and Ann starts; Ann draws first.
  void play() {
    for (const Viewer& v : {ann_, bob_, cy_})
      session_->Message(v, cmd("join"));
    session_->Message(ann_, cmd("start"));
  }
  const Viewer& byId(int64_t id) {
    for (const Viewer* v : {&ann_, &bob_, &cy_, &dee_})
      if (v->id == id) return *v;
    return dee_;
  }
  // The drawer is found from the "drawing" flag in each player's view; an empty Viewer comes back
  // when no one draws.
  Viewer drawer() {
    for (const Viewer* v : {&ann_, &bob_, &cy_})
      if (view(*v)["drawing"] == true) return *v;
    return Viewer{};
  }
  // The word is read from the drawer's view, since only the drawer's view carries it while the
  // turn lasts.
  std::string word() { return view(drawer())["word"]; }
  // Gives -1 when the viewer is not on the board.
  int64_t score(const Viewer& v) {
    Json scores = view(v)["board"];
    for (const Json& p : scores)
      if (p["id"] == v.id) return p["score"];
    return -1;
  }

  Viewer ann_{1, "Ann"};
  Viewer bob_{2, "Bob"};
  Viewer cy_{3, "Cy"};
  Viewer dee_{4, "Dee"};  // watches
  FakeChat chat_;
  FakeClock clock_;
  Env env_;
  std::shared_ptr<Session> session_;
};

// A start with only Ann joined is ignored. Once Bob joins the lobby waits 15 s: at 14.75 s it is
// still the lobby, at 15 s Ann draws with 80 s left and one clear event is sent.
TEST_F(SketchTest, TheLobbyStartsWithTwoAfterFifteenSecondsOrOnStart) {
  session_->Message(ann_, cmd("join"));
  session_->Message(ann_, cmd("start"));
  EXPECT_EQ(view(ann_)["phase"], "lobby");
  session_->Message(bob_, cmd("join"));
  wait(milliseconds(14750));
  EXPECT_EQ(view(ann_)["phase"], "lobby");
  wait(milliseconds(250));
  EXPECT_EQ(view(ann_)["phase"], "draw");
  EXPECT_EQ(view(ann_)["drawer"], "Ann");
  EXPECT_EQ(view(ann_)["left"], 80.0);
  EXPECT_EQ(chat_.matching(ofType("app", "clear")).size(), 1u);
}

// The guess "  W...!" still matches, so leading spaces, case and a trailing "!" are ignored. Bob
// gets 4 and Ann 1 as drawer; Bob's repeat counts nothing. Cy gets 3 and Ann 2, and with every
// guesser right the turn goes to a 5 s reveal.
TEST_F(SketchTest, RightGuessesScoreFourThenThreeAndEndTheTurnWhenEveryoneHasIt) {
  play();
  ASSERT_EQ(drawer().id, ann_.id);
  std::string w = word();
  ASSERT_FALSE(w.empty());
  session_->Message(bob_,
                    guess("  " + std::string(1, char(std::toupper(w[0]))) + w.substr(1) + "!"));
  EXPECT_EQ(score(bob_), 4);
  EXPECT_EQ(score(ann_), 1);
  EXPECT_EQ(view(bob_)["word"], w);  // Bob knows it now
  EXPECT_EQ(view(cy_)["word"], "");
  EXPECT_EQ(view(ann_)["phase"], "draw");
  session_->Message(bob_, guess(w));  // once per turn
  EXPECT_EQ(score(bob_), 4);
  session_->Message(cy_, guess(w));
  EXPECT_EQ(score(cy_), 3);
  EXPECT_EQ(score(ann_), 2);
  EXPECT_EQ(view(ann_)["phase"], "reveal");
  EXPECT_EQ(view(ann_)["left"], 5.0);
  EXPECT_EQ(view(ann_)["feed"], Json({"✓ Bob got it", "✓ Cy got it"}));
}

// A 50-character wrong guess shows as "Bob: " plus 40 x's, and a blank guess is dropped. Eleven
// wrong lines leave the last 8, ending with "Cy: no9". The drawer's and the watcher's guesses
// neither score nor reach the feed.
TEST_F(SketchTest, WrongGuessesFillTheFeedCutToFortyAndEightLinesLong) {
  play();
  session_->Message(bob_, guess(std::string(50, 'x')));
  EXPECT_EQ(view(ann_)["feed"][0], "Bob: " + std::string(40, 'x'));
  session_->Message(bob_, guess("   "));
  EXPECT_EQ(view(ann_)["feed"].size(), 1u);
  for (int i = 0; i < 10; ++i)
    session_->Message(cy_, guess("no" + std::to_string(i)));
  Json feed = view(ann_)["feed"];
  ASSERT_EQ(feed.size(), 8u);
  EXPECT_EQ(feed[7], "Cy: no9");
  session_->Message(ann_, guess(word()));  // the drawer can't guess
  session_->Message(dee_, guess(word()));  // nor can a watcher
  EXPECT_EQ(score(ann_), 0);
  EXPECT_EQ(view(ann_)["feed"].size(), 8u);
}

TEST_F(SketchTest, NoGuesserSeesTheWordInAViewOrAnEvent) {
  play();
  std::string w = word();
  session_->Message(ann_, cmd("line", {{"n", 1}, {"c", 0}, {"w", 0}, {"p", {{0, 0}, {1, 1}}}}));
  session_->Message(cy_, guess("wrong"));
  wait(seconds(1));
  for (const Viewer& v : {bob_, cy_, dee_}) {
    Json mine = view(v);
    EXPECT_EQ(mine["word"], "");
    // The hint has two characters per letter of the word.
    EXPECT_EQ(mine["hint"].get<std::string>().size(), w.size() * 2);
    EXPECT_EQ(mine.dump().find("\"" + w + "\""), std::string::npos);
  }
  // Only messages addressed to Ann, the drawer, may contain the quoted word.
  for (const Sent& sent : chat_.sent()) {
    if (sent.to == ann_.id) continue;
    EXPECT_EQ(sent.message.dump().find("\"" + w + "\""), std::string::npos) << sent.message;
  }
}

// Bob's line is not passed on. Ann's two lines and an undo give one erase event and one line left,
// and clear empties the board. Once the 80 s run out the phase is reveal and new lines are
// refused.
TEST_F(SketchTest, OnlyTheDrawerDrawsAndOnlyDuringTheirTurn) {
  play();
  Json p = {{0.1, 0.1}, {0.2, 0.2}};
  session_->Message(bob_, cmd("line", {{"n", 1}, {"c", 0}, {"w", 0}, {"p", p}}));
  EXPECT_TRUE(chat_.matching(ofType("app", "line")).empty());
  session_->Message(ann_, cmd("line", {{"n", 1}, {"c", 0}, {"w", 0}, {"p", p}}));
  session_->Message(ann_, cmd("line", {{"n", 2}, {"c", 0}, {"w", 0}, {"p", p}}));
  session_->Message(ann_, cmd("undo"));
  EXPECT_EQ(chat_.matching(ofType("app", "erase")).size(), 1u);
  EXPECT_EQ(view(bob_)["lines"].size(), 1u);
  session_->Message(ann_, cmd("clear"));
  EXPECT_EQ(view(bob_)["lines"].size(), 0u);
  wait(seconds(80));
  EXPECT_EQ(view(ann_)["phase"], "reveal");
  session_->Message(ann_, cmd("line", {{"n", 3}, {"c", 0}, {"w", 0}, {"p", p}}));
  EXPECT_EQ(view(bob_)["lines"].size(), 0u);
}

// Three players over six turns of 80 s plus a 5 s reveal draw in id order twice. The game then
// ends with 15 s left, and after those it returns to a lobby that still lists the three players,
// with no word field.
TEST_F(SketchTest, TwoRoundsThenGameOverThenTheLobby) {
  play();
  std::vector<int64_t> drawers;
  for (int turn = 0; turn < 6; ++turn) {
    ASSERT_EQ(view(ann_)["phase"], "draw") << turn;
    drawers.push_back(drawer().id);
    wait(seconds(80));
    ASSERT_EQ(view(ann_)["phase"], "reveal");
    EXPECT_EQ(view(bob_)["word"].get<std::string>().empty(), false);  // shown after the turn
    wait(seconds(5));
  }
  EXPECT_EQ(drawers, (std::vector<int64_t>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(view(ann_)["phase"], "over");
  EXPECT_EQ(view(ann_)["left"], 15.0);
  wait(seconds(15));
  EXPECT_EQ(view(ann_)["phase"], "lobby");
  EXPECT_EQ(view(ann_)["lobby"]["players"].size(), 3u);
  EXPECT_FALSE(view(ann_).contains("word"));
}

// A drawer leaving ends the turn at once; after the 5 s reveal, Bob, the next player, draws.
TEST_F(SketchTest, ADrawerWhoLeavesEndsTheTurnAndTheNextPlayerDraws) {
  play();
  chat_.setViewers({bob_, cy_, dee_});
  session_->Left(ann_);
  EXPECT_EQ(view(bob_)["phase"], "reveal");
  wait(seconds(5));
  EXPECT_EQ(view(bob_)["phase"], "draw");
  EXPECT_EQ(drawer().id, bob_.id);
}

// With Bob already right, Cy's leaving means every remaining guesser has the word, so the turn
// ends.
TEST_F(SketchTest, WhenTheLastGuesserLeftHadNotGuessedTheTurnEnds) {
  play();
  session_->Message(bob_, guess(word()));
  chat_.setViewers({ann_, bob_, dee_});
  session_->Left(cy_);
  EXPECT_EQ(view(ann_)["phase"], "reveal");
}

// Once two players leave, the turn ends and, after the reveal, a single remaining player means the
// game is over.
TEST_F(SketchTest, WithOnePlayerLeftTheGameIsOver) {
  play();
  session_->Left(bob_);
  session_->Left(cy_);
  EXPECT_EQ(view(ann_)["phase"], "reveal");
  wait(seconds(5));
  EXPECT_EQ(view(ann_)["phase"], "over");
}

}  // namespace
}  // namespace fz::apps
