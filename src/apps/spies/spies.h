// Spies: two teams, 25 words on the table, each secretly red, blue, neutral or the assassin.
// Each team's spymaster sees the colours and gives a one-word clue with a number; the rest of
// the team picks words. A team wins by uncovering all its agents; touching the assassin loses
// at once. Hidden colours live only here: a view carries them only to the spymasters, and to
// everyone once the game is over.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/activity.h"
#include "apps/kind.h"
#include "apps/lib.h"

namespace fz::apps {

// `spyCard`: one word on the table.
struct SpyCard {
  std::string Word;
  std::string Color;  // "red", "blue", "neutral" or "assassin"
  bool Revealed = false;
};

class Spies : public Base {
 public:
  static constexpr std::chrono::seconds kClue{90};
  static constexpr std::chrono::seconds kGuess{120};
  static constexpr std::chrono::seconds kOver{20};
  static constexpr std::chrono::seconds kLobbyWait{20};
  static constexpr int kMinPlayers = 4;
  static constexpr int kMaxPlayers = 12;
  static constexpr size_t kCards = 25;
  static constexpr size_t kMaxClue = 30;
  static constexpr int kMaxNumber = 9;
  static constexpr int kNoLimit = 25;
  static constexpr const char* kOnTheBoard = "That word is on the board.";

  explicit Spies(Room& room);

  void Left(Room& room, const Viewer& viewer) override;
  void Message(Room& room, const Viewer& viewer, const Msg& msg) override;
  void Tick(Room& room, TimePoint now) override;
  Json View(const Viewer& viewer) override;
  // Watchers share a view; every team member, spymasters above all, has their own.
  int64_t ViewGroup(const Viewer& viewer) override;

 private:
  void start(Room& room);
  void clue(Room& room, const Viewer& viewer, const Msg& msg);
  void pick(Room& room, const Viewer& viewer, const Msg& msg);
  void passTurn(Room& room);
  void end(Room& room, const std::string& winner, std::string why);
  // A player of the team whose turn it is, other than its spymaster.
  bool guesser(int64_t id) const;
  std::string teamOf(int64_t id) const;
  bool isMaster(int64_t id) const;
  int hidden(const std::string& color) const;
  // The team's members in lobby join order.
  std::vector<int64_t> members(const std::string& team) const;
  bool running() const { return phase_ == "clue" || phase_ == "guess"; }

  // What views share, built at the first view after a change: every entry (a command, a
  // departure, a tick) drops it before it changes anything.
  struct Shared {
    Json lobby;   // without the viewer's own "left", "in" and "named"
    Json hidden;  // the table as guessers and watchers see it
    Json open;    // the table with every colour, for the spymasters
    Json teams;
    Json remaining;
  };
  const Shared& shared();
  Json cardsFor(bool open) const;

  Room& room_;  // owned by the session, which outlives the activity
  Lobby lobby_{kMinPlayers, kMaxPlayers, kLobbyWait};
  std::string phase_ = "lobby";  // "lobby", "clue", "guess" or "over"
  std::vector<SpyCard> cards_;
  std::map<int64_t, std::string> team_;
  std::map<std::string, int64_t> master_;
  std::string turn_;
  std::string clue_;
  int number_ = 0;
  int guesses_ = 0;
  std::string winner_;
  std::string why_;
  Timer timer_;
  std::optional<Shared> shared_;
};

// The other team: "red" for "blue" and "blue" for "red".
std::string otherTeam(const std::string& team);

std::unique_ptr<Activity> newSpies(Room& room);
std::vector<Command> spiesCommands();

}  // namespace fz::apps
