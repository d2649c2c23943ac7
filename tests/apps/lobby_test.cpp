/*
 * Tests the Lobby gate that stands before a game. It covers joining and leaving, a start by
 * command or by countdown, refusing everything once closed, reopening after a game, and the view
 * each viewer gets. Each test builds a Lobby from a minimum, a maximum and a countdown length,
 * then drives it through the fixture's send helper. That helper returns Message's start-now result
 * together with whether the room was marked changed. A fake clock lets tests step time to the
 * millisecond.
 */
#include "apps/lobby.h"

#include <gtest/gtest.h>

#include "apps/fakes.h"

namespace fz::apps {
namespace {

using std::chrono::seconds;

// Builds an "app" message with id 1 and the given kind, the shape Lobby::Message reads.
Msg command(const char* kind) {
  return Msg(Json{{"type", "app"}, {"id", 1}, {"kind", kind}});
}

// The ids, not the names, are what players.Has and players.IDs are checked against.
const Viewer ann{1, "Ann"}, bob{2, "Bob"}, cy{3, "Cy"}, di{4, "Di"}, ed{5, "Ed"};

class LobbyTest : public testing::Test {
 protected:
  // room_ takes the fake chat's send and viewers hooks and an Env reading the fake clock; chat_
  // and clock_ are declared before room_, so they are already built when this initializer runs.
  LobbyTest() : room_(1, Pcg(1, 1), env(), chat_.send(), chat_.viewers()) {}

  Env env() {
    Env e;
    e.now = clock_.fn();
    return e;
  }
  // Sends a command and gives its result and whether it marked the room changed.
  std::pair<bool, bool> send(Lobby& lobby, const Viewer& v, const char* kind) {
    // Clearing the flag first makes the second result reflect only this one command.
    room_.takeChanged();
    bool start = lobby.Message(room_, v, command(kind));
    return {start, room_.takeChanged()};
  }
  TimePoint now() const { return clock_.now(); }

  test::FakeChat chat_;
  test::FakeClock clock_;
  Room room_;
};

TEST_F(LobbyTest, CountdownStartsAtMinAndStopsBelowIt) {
  // Minimum 2, maximum 0, 15 second countdown; a maximum of 0 still admits three players below.
  Lobby lobby(2, 0, seconds(15));  // sketch
  EXPECT_EQ(send(lobby, ann, "join"), std::make_pair(false, true));
  EXPECT_FALSE(lobby.timer.Running()) << "one player starts nothing";

  EXPECT_EQ(send(lobby, bob, "join"), std::make_pair(false, true));
  // The second join reaches the minimum of 2, so the countdown begins at its full 15 seconds.
  EXPECT_DOUBLE_EQ(lobby.timer.Left(now()), 15);

  clock_.advance(std::chrono::milliseconds(5000));
  send(lobby, cy, "join");
  // 5 seconds after the countdown began, Cy's join leaves 15 - 5 = 10 seconds.
  EXPECT_DOUBLE_EQ(lobby.timer.Left(now()), 10) << "later joins do not restart it";

  send(lobby, cy, "leave");
  EXPECT_TRUE(lobby.timer.Running());
  // Down to Ann alone, below the minimum, so the timer stops; the room is still marked changed.
  EXPECT_EQ(send(lobby, bob, "leave"), std::make_pair(false, true));
  EXPECT_FALSE(lobby.timer.Running()) << "back to one clears it";
  EXPECT_TRUE(lobby.Open);
}

TEST_F(LobbyTest, StartFromSomeoneWhoHasNotJoinedDoesNothing) {
  Lobby lobby(2, 0, seconds(15));
  send(lobby, ann, "join");
  send(lobby, bob, "join");
  // Cy never joined, so his start returns false, marks nothing changed and leaves the countdown
  // running.
  EXPECT_EQ(send(lobby, cy, "start"), std::make_pair(false, false));
  EXPECT_TRUE(lobby.Open);
  EXPECT_TRUE(lobby.timer.Running());
}

TEST_F(LobbyTest, AJoinedPlayerStartsOnceMinAreIn) {
  Lobby lobby(2, 0, seconds(15));
  send(lobby, ann, "join");
  EXPECT_FALSE(send(lobby, ann, "start").first) << "one is not enough";
  send(lobby, bob, "join");
  // With both joined, start returns true, closes the lobby and stops the timer.
  EXPECT_TRUE(send(lobby, bob, "start").first);
  EXPECT_FALSE(lobby.Open);
  EXPECT_FALSE(lobby.timer.Running());

  // Closed: nothing more is taken and nothing starts again.
  EXPECT_EQ(send(lobby, cy, "join"), std::make_pair(false, false));
  EXPECT_FALSE(send(lobby, ann, "start").first);
  EXPECT_FALSE(lobby.players.Has(cy.id));
  EXPECT_FALSE(lobby.timer.Running());
}

TEST_F(LobbyTest, AFullLobbyRefusesTheFifthJoin) {
  // Minimum 1, maximum 4.
  Lobby lobby(1, 4, seconds(20));  // tiles
  for (const Viewer& v : {ann, bob, cy, di})
    send(lobby, v, "join");
  // The fifth join is refused without marking the room changed.
  EXPECT_EQ(send(lobby, ed, "join"), std::make_pair(false, false));
  EXPECT_EQ(lobby.players.Len(), 4);
  EXPECT_TRUE(lobby.Full());
  // A non-player's view still lists all four players, with "in" false.
  Json view = lobby.View(ed, now());
  EXPECT_EQ(view["players"].size(), 4u);
  EXPECT_EQ(view["max"], 4);
  EXPECT_EQ(view["in"], false);
}

TEST_F(LobbyTest, AnUnnamedViewerCannotJoin) {
  Lobby lobby(1, 0, seconds(20));
  Viewer nameless{7, ""};
  // An empty name is refused; the view's "named" tells each viewer whether they could join.
  EXPECT_EQ(send(lobby, nameless, "join"), std::make_pair(false, false));
  EXPECT_EQ(lobby.players.Len(), 0);
  EXPECT_EQ(lobby.View(nameless, now())["named"], false);
  EXPECT_EQ(lobby.View(ann, now())["named"], true);
}

TEST_F(LobbyTest, TheCountdownStartsTheGameWhenDone) {
  Lobby lobby(2, 0, seconds(15));
  send(lobby, ann, "join");
  send(lobby, bob, "join");
  // 14.75 seconds is short of 15, so Tick returns false; 250 ms more reaches the deadline exactly
  // and Tick starts the game.
  clock_.advance(std::chrono::milliseconds(14750));
  EXPECT_FALSE(lobby.Tick(now()));
  clock_.advance(std::chrono::milliseconds(250));
  EXPECT_TRUE(lobby.Tick(now()));
  EXPECT_FALSE(lobby.Open);
  EXPECT_FALSE(lobby.timer.Running());
  EXPECT_FALSE(lobby.Tick(now() + seconds(60))) << "a closed lobby starts nothing";
}

TEST_F(LobbyTest, ViewShowsPlayersBoundsCountdownAndTheViewersPlace) {
  Lobby lobby(2, 12, seconds(20));  // spies
  send(lobby, ann, "join");
  send(lobby, bob, "join");
  // Bob's score of 3 puts him ahead of Ann's 0 in the view's "players", though Ann joined first.
  lobby.players.Get(bob.id)->Score = 3;
  clock_.advance(std::chrono::milliseconds(2500));
  Json view = lobby.View(ann, now());
  EXPECT_EQ(view["players"], (Json::parse(R"([{"id":2,"name":"Bob","score":3},
                                               {"id":1,"name":"Ann","score":0}])")));
  EXPECT_EQ(view["min"], 2);
  EXPECT_EQ(view["max"], 12);
  // A 20 second countdown, 2.5 seconds in, leaves 17.5.
  EXPECT_DOUBLE_EQ(view["left"].get<double>(), 17.5);
  EXPECT_EQ(view["in"], true);
  EXPECT_EQ(view["named"], true);
  EXPECT_EQ(lobby.View(cy, now())["in"], false);
}

TEST_F(LobbyTest, ReopenKeepsOnlyConnectedPlayersAndWaitsForACommand) {
  Lobby lobby(2, 0, seconds(15));
  for (const Viewer& v : {ann, bob, cy})
    send(lobby, v, "join");
  ASSERT_TRUE(send(lobby, ann, "start").first);

  // Di is connected but never joined.
  chat_.setViewers({ann, cy, di});  // Bob went away during the game
  lobby.Reopen(room_);
  EXPECT_TRUE(lobby.Open);
  // Reopen drops the disconnected Bob, keeps Ann and Cy in join order, does not add Di and leaves
  // the timer stopped.
  EXPECT_EQ(lobby.players.IDs(), (std::vector<int64_t>{1, 3}));
  EXPECT_FALSE(lobby.timer.Running());

  // Any command keeps the countdown, even a refused start from someone outside.
  EXPECT_FALSE(send(lobby, di, "start").first);
  EXPECT_DOUBLE_EQ(lobby.timer.Left(now()), 15);
}

TEST_F(LobbyTest, ADepartureBelowMinStopsTheCountdown) {
  Lobby lobby(2, 0, seconds(15));
  send(lobby, ann, "join");
  send(lobby, bob, "join");
  // The first departure returns true; a second for someone already gone returns false.
  EXPECT_TRUE(lobby.Left(bob));
  EXPECT_FALSE(lobby.Left(bob));
  EXPECT_FALSE(lobby.timer.Running());

  // Long after, a new second player gets the whole wait, not an instant start.
  clock_.advance(std::chrono::milliseconds(60000));
  send(lobby, cy, "join");
  EXPECT_FALSE(lobby.Tick(now()));
  EXPECT_DOUBLE_EQ(lobby.timer.Left(now()), 15);
}

TEST_F(LobbyTest, OtherCommandsChangeNoPlayers) {
  Lobby lobby(1, 0, seconds(20));
  EXPECT_EQ(send(lobby, ann, "play"), std::make_pair(false, false));
  EXPECT_EQ(send(lobby, ann, "leave"), std::make_pair(false, false)) << "was not in";
  // A kind that is not text, in a message with no type or id, is also refused; Message is called
  // directly, so the changed flag is not checked here.
  EXPECT_EQ(lobby.Message(room_, ann, Msg(Json{{"kind", 5}})), false);
  EXPECT_EQ(lobby.players.Len(), 0);
  send(lobby, ann, "join");
  // A repeated join is refused and marks nothing changed.
  EXPECT_EQ(send(lobby, ann, "join"), std::make_pair(false, false)) << "already in";
  EXPECT_EQ(lobby.players.Len(), 1);
}

}  // namespace
}  // namespace fz::apps
