// Werewolf: the hidden-role game for 4 to 16 players. A few players are secretly wolves; each
// night the wolves pick someone to eat and a seer may look into one player; each day the
// living vote someone out. Roles live only here: every view is built for its viewer's id, so
// a page never receives a role, a night ballot or a look it should not show.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/activity.h"
#include "apps/kind.h"
#include "apps/lib.h"

namespace fz::apps {

class Werewolf : public Base {
 public:
  static constexpr std::chrono::seconds kNight{40};
  static constexpr std::chrono::seconds kDay{90};
  static constexpr std::chrono::seconds kOver{20};
  static constexpr std::chrono::seconds kLobbyWait{20};
  static constexpr int kMinPlayers = 4;
  static constexpr int kMaxPlayers = 16;
  static constexpr size_t kNewsLines = 6;

  // 1 up to 7 players, else a quarter of them, rounded down.
  static int wolvesFor(int players);

  explicit Werewolf(Room& room);

  void Left(Room& room, const Viewer& viewer) override;
  void Message(Room& room, const Viewer& viewer, const Msg& msg) override;
  void Tick(Room& room, TimePoint now) override;
  Json View(const Viewer& viewer) override;
  // Watchers share a view; everyone with a role, or in the lobby, has their own.
  int64_t ViewGroup(const Viewer& viewer) override;

 private:
  void start(Room& room);
  void night(Room& room);
  void dawn(Room& room);
  void dusk(Room& room);
  // True when the game ended now.
  bool winCheck(Room& room);
  void kill(Room& room, int64_t voter, int i);
  void see(Room& room, int64_t seer, int i);
  void exile(Room& room, int64_t voter, int i);
  void die(int64_t id);
  // The choices of the vote that the living cast for living candidates, most ballots first.
  std::vector<int> winners() const;
  // Sends a fresh view to the connected viewers with this role, and to no one else.
  void refresh(Room& room, const std::string& role);
  void say(std::string line);
  bool alive(int64_t id) const;
  std::string roleOf(int64_t id) const;
  bool running() const { return phase_ == "night" || phase_ == "day"; }

  // What views share, built at the first view after a change: every entry (a command, a
  // departure, a tick) drops it before it changes anything.
  struct Shared {
    Json lobby;  // without the viewer's own "left", "in" and "named"
    Json news;
    Json choices;
    Json counts;
    std::map<std::string, Json> players;  // by what the viewer may know: "", "wolf" or "seer"
  };
  const Shared& shared();
  // The players as a viewer with this role sees them.
  Json playersFor(const std::string& mine) const;

  Room& room_;  // owned by the session, which outlives the activity
  Lobby lobby_{kMinPlayers, kMaxPlayers, kLobbyWait};
  std::string phase_ = "lobby";  // "lobby", "night", "day" or "over"
  std::map<int64_t, std::string> role_;
  std::map<int64_t, bool> alive_;
  std::vector<int64_t> cands_;
  Vote vote_;
  std::map<int64_t, std::string> seen_;
  int64_t seeing_ = 0;
  std::deque<std::string> news_;
  std::string winner_;
  int day_ = 0;
  Timer timer_;
  std::optional<Shared> shared_;
};

std::unique_ptr<Activity> newWerewolf(Room& room);
std::vector<Command> werewolfCommands();

}  // namespace fz::apps
