// A lobby game's whole life through a real session and its clock: players gather, the
// countdown starts the game, turns go round, the game ends, and the lobby opens again with
// only the players who stayed.
#include <gtest/gtest.h>

#include "apps/fakes.h"
#include "apps/lib.h"
#include "apps/session.h"

namespace fz::apps {
namespace {
using namespace test;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The smallest turn game: each player in turn says "pass" (or lets the turn run out); two
// rounds make a game, which ends with a short "over" phase.
class PassGame : public Base {
 public:
  explicit PassGame(Room& room) : room_(room) {}

  void Message(Room& room, const Viewer& viewer, const Msg& msg) override {
    if (phase_ == "lobby") {
      if (lobby_.Message(room, viewer, msg)) begin(room);
      return;
    }
    if (phase_ == "play" && msg.Kind() == "pass" && turns_.Current() == viewer.id) next(room);
  }
  void Left(Room& room, const Viewer& viewer) override {
    if (phase_ == "lobby" && lobby_.Left(viewer)) room.Changed();
  }
  void Tick(Room& room, TimePoint now) override {
    if (phase_ == "lobby" && lobby_.Tick(now)) begin(room);
    if (phase_ == "play" && turns_.timer.Done(now)) next(room);
    if (phase_ == "over" && over_.Done(now)) {
      phase_ = "lobby";
      over_.Clear();
      lobby_.Reopen(room);
      room.Changed();
    }
  }
  Json View(const Viewer& viewer) override {
    Json view{{"phase", phase_}};
    if (phase_ == "lobby")
      view["lobby"] = lobby_.View(viewer, room_.now());
    else
      view["turn"] = lobby_.players.Name(turns_.Current());
    view["rounds"] = turns_.Rounds();
    return view;
  }

 private:
  void begin(Room& room) {
    phase_ = "play";
    turns_.Set(lobby_.players.IDs());
    turns_.timer.Set(seconds(30), room.now());
    room.Changed();
  }
  void next(Room& room) {
    turns_.Next(seconds(30), room.now());
    if (turns_.Rounds() == 2) {
      phase_ = "over";
      turns_.timer.Clear();
      over_.Set(seconds(5), room.now());
    }
    room.Changed();
  }

  Room& room_;  // the session's room, which outlives its activity
  Lobby lobby_{2, 0, seconds(15)};
  Turns turns_;
  Timer over_;
  std::string phase_ = "lobby";
};

Kind passKind() {
  Kind kind{"pass", "Pass", "dices", false, "big", 2, nullptr, nullptr};
  kind.New = [](Room& room) { return std::make_unique<PassGame>(room); };
  return kind;
}

class LobbyGameTest : public ::testing::Test {
 protected:
  LobbyGameTest() {
    chat_.setViewers({ann_, bob_, cy_});
    env_.now = clock_.fn();
    session_ = Start(passKind(), 1, "Ann", env_, chat_.send(), chat_.viewers());
  }
  ~LobbyGameTest() override { session_->Stop(); }

  void say(const Viewer& v, const char* kind) {
    session_->Message(v, Msg(Json{{"type", "app"}, {"id", 1}, {"kind", kind}}));
  }
  // Moves the clock in the session's 250 ms steps.
  void wait(milliseconds span) {
    for (milliseconds done{0}; done < span; done += Session::kTickEvery) {
      clock_.advance(Session::kTickEvery);
      session_->Tick();
    }
  }
  Json view(const Viewer& v) { return session_->Info(v)["view"]; }

  const Viewer ann_{1, "Ann"}, bob_{2, "Bob"}, cy_{3, "Cy"};
  FakeChat chat_;
  FakeClock clock_;
  Env env_;
  std::shared_ptr<Session> session_;
};

TEST_F(LobbyGameTest, GathersPlaysAndReopensWithThoseWhoStayed) {
  say(ann_, "join");
  EXPECT_EQ(view(ann_)["lobby"]["left"], 0) << "one player: no countdown";
  say(bob_, "join");
  EXPECT_EQ(view(cy_)["lobby"]["left"], 15);
  EXPECT_EQ(view(cy_)["lobby"]["in"], false);

  wait(milliseconds(14750));
  EXPECT_EQ(view(ann_)["phase"], "lobby");
  chat_.clear();
  wait(milliseconds(250));
  EXPECT_EQ(view(ann_)["phase"], "play");
  EXPECT_EQ(view(ann_)["turn"], "Ann");
  EXPECT_EQ(chat_.matching(ofType("app", "view")).size(), 3u) << "every viewer sees the start";

  say(cy_, "pass");
  EXPECT_EQ(view(ann_)["turn"], "Ann") << "not Cy's turn";
  say(ann_, "pass");
  EXPECT_EQ(view(ann_)["turn"], "Bob");
  wait(seconds(30));  // Bob's turn runs out
  EXPECT_EQ(view(ann_)["turn"], "Ann");
  EXPECT_EQ(view(ann_)["rounds"], 1);
  say(ann_, "pass");
  say(bob_, "pass");
  EXPECT_EQ(view(ann_)["phase"], "over");

  // Bob leaves while the game ends; the lobby opens again with Ann alone.
  chat_.setViewers({ann_, cy_});
  session_->Left(bob_);
  wait(seconds(5));
  Json lobby = view(ann_)["lobby"];
  EXPECT_EQ(view(ann_)["phase"], "lobby");
  ASSERT_EQ(lobby["players"].size(), 1u);
  EXPECT_EQ(lobby["players"][0]["name"], "Ann");
  EXPECT_EQ(lobby["left"], 0);

  // Cy joins: the countdown starts afresh; Cy leaving the party stops it.
  say(cy_, "join");
  EXPECT_EQ(view(ann_)["lobby"]["left"], 15);
  session_->Left(cy_);
  EXPECT_EQ(view(ann_)["lobby"]["left"], 0);
  wait(seconds(20));
  EXPECT_EQ(view(ann_)["phase"], "lobby");
}

TEST_F(LobbyGameTest, AJoinedPlayerStartsEarly) {
  say(ann_, "join");
  say(ann_, "start");
  EXPECT_EQ(view(ann_)["phase"], "lobby") << "one is fewer than two";
  say(bob_, "join");
  say(cy_, "start");
  EXPECT_EQ(view(ann_)["phase"], "lobby") << "Cy has not joined";
  say(bob_, "start");
  EXPECT_EQ(view(ann_)["phase"], "play");
  say(cy_, "join");
  EXPECT_EQ(view(cy_)["turn"], "Ann") << "no joining a running game";
}

}  // namespace
}  // namespace fz::apps
