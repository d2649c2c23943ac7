// Tiles: a crossword tile game for one to four players. Players take turns laying tiles
// from a private rack of seven to make words joined to those on the board, score by letter
// values and premium squares, and refill from a shared bag; everyone else watches.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/activity.h"
#include "apps/kind.h"
#include "apps/lobby.h"
#include "apps/tiles/rules.h"
#include "apps/turns.h"

namespace fz::apps {

class Tiles : public Base {
 public:
  static constexpr std::chrono::seconds kTurnFor{120};
  static constexpr std::chrono::seconds kOverFor{30};
  static constexpr std::chrono::seconds kLobbyWait{20};
  static constexpr int kMinPlayers = 1;
  static constexpr int kMaxPlayers = 4;

  explicit Tiles(Room& room);

  void Joined(Room& room, const Viewer& viewer) override;
  void Left(Room& room, const Viewer& viewer) override;
  void Message(Room& room, const Viewer& viewer, const Msg& msg) override;
  void Tick(Room& room, TimePoint now) override;
  // {"phase", "lobby", "board"}; in play and after it also "grid", "premium", "rack" (the
  // viewer's own only), "bag", "turn", "mine", "left", "last" and "values".
  Json View(const Viewer& viewer) override;
  // Watchers share a view; whoever holds a rack or plays has their own.
  int64_t ViewGroup(const Viewer& viewer) override;

  // For tests: lay out a board and a rack as the rules see them.
  void setBoard(const tiles::Board& board) {
    board_ = board;
    gridShown_ = nullptr;
  }
  void setRack(int64_t id, std::string rack) { racks_[id] = std::move(rack); }
  void setBag(std::deque<char> bag) { bag_ = std::move(bag); }

 private:
  void start(Room& room);
  void play(Room& room, int64_t id, const Msg& msg);
  void swap(Room& room, int64_t id, const Msg& msg);
  void refill(std::string& rack);
  // A turn that placed nothing: the game ends at twice the players' passes.
  void passStep(Room& room);
  // Racks' values move to the one who went out (0: nobody), the winner is named, and the game
  // shows its end for a while.
  void end(Room& room, int64_t wentOut);
  void nope(Room& room, int64_t id, const std::string& why);
  // The board as 15 texts, made again only after the board changed.
  const Json& gridJson();

  Room& room_;  // owned by the session, which outlives the activity
  Lobby lobby_{kMinPlayers, kMaxPlayers, kLobbyWait};
  std::string phase_ = "lobby";
  Turns turns_;
  tiles::Board board_{};
  Json gridShown_;  // null until shown after the last change of the board
  std::deque<char> bag_;
  std::map<int64_t, std::string> racks_;
  int passes_ = 0;
  std::string last_;
  Timer timer_;
};

std::unique_ptr<Activity> newTiles(Room& room);
std::vector<Command> tilesCommands();

}  // namespace fz::apps
