/*
 * Runs the two-team word game through the phases lobby, clue and guess in turn, over, and back to
 * lobby. `start` deals the table from shuffled nouns and colours and splits the shuffled players
 * into two teams. A clue from the spymaster of the team in turn opens guessing; `pick` reveals
 * cards and either passes the turn or ends the game, and an expired timer passes the turn too.
 * Every entry first drops the `shared_` cache; `View` rebuilds it once per change and adds each
 * viewer's own fields to it, handing the open colours only to spymasters.
 */
#include "apps/spies/spies.h"

#include <algorithm>

#include "apps/nouns.h"
#include "apps/registry.h"

namespace fz::apps {

std::string otherTeam(const std::string& team) {
  return team == "red" ? "blue" : "red";
}

Spies::Spies(Room& room) : room_(room) {}

void Spies::Message(Room& room, const Viewer& viewer, const Msg& msg) {
  // Dropped before anything changes, so no view is built from the old state.
  shared_.reset();
  if (phase_ == "lobby") {
    if (lobby_.Message(room, viewer, msg)) start(room);
    room.Changed();
    return;
  }
  std::string word = msg.Kind();
  if (word == "clue") {
    clue(room, viewer, msg);
  } else if (word == "pick") {
    pick(room, viewer, msg);
  } else if (word == "pass") {
    if (phase_ == "guess" && guesser(viewer.id)) passTurn(room);
  }
}

void Spies::start(Room& room) {
  // The first kCards shuffled nouns make the table, so at least kCards nouns are needed.
  std::vector<std::string_view> words = nouns();
  Shuffle(words, room.Rand);
  std::vector<std::string> colors = {"assassin"};
  // One assassin and 17 agents alternating from red: 9 red, 8 blue, and 7 neutral to fill 25; red,
  // with the extra agent, moves first.
  for (int k = 0; k < 17; ++k)
    colors.push_back(k % 2 == 0 ? "red" : "blue");
  while (colors.size() < kCards)
    colors.push_back("neutral");
  Shuffle(colors, room.Rand);
  cards_.clear();
  for (size_t j = 0; j < kCards; ++j)
    cards_.push_back(SpyCard{std::string(words[j]), colors[j], false});
  std::vector<int64_t> ids = lobby_.players.IDs();
  Shuffle(ids, room.Rand);
  team_.clear();
  master_ = {{"red", 0}, {"blue", 0}};
  // Shuffled players alternate red and blue, and the first dealt to each team is its spymaster:
  // for a, b, c, d, e, red gets a, c, e and blue gets b, d, with a and b as spymasters.
  for (size_t k = 0; k < ids.size(); ++k) {
    std::string team = k % 2 == 0 ? "red" : "blue";
    team_[ids[k]] = team;
    if (master_[team] == 0) master_[team] = ids[k];
  }
  winner_.clear();
  why_.clear();
  turn_ = "red";
  phase_ = "clue";
  clue_.clear();
  number_ = 0;
  guesses_ = 0;
  timer_.Set(kClue, room.now());
  room.Changed();
}

void Spies::clue(Room& room, const Viewer& viewer, const Msg& msg) {
  // Only the spymaster of the team in turn may give a clue; a team without one (0) cannot.
  if (phase_ != "clue" || master_[turn_] == 0 || viewer.id != master_[turn_]) return;
  std::string word = Normal(msg.Str("word", kMaxClue));
  std::optional<int64_t> n = msg.Int("n", 0, kMaxNumber);
  if (word.empty() || !n) return;
  // A clue matching a word still hidden is refused to its giver alone; revealed words may be used.
  for (const SpyCard& card : cards_) {
    if (!card.Revealed && Normal(card.Word) == word) {
      room.To(viewer.id, Json{{"kind", "nope"}, {"why", kOnTheBoard}});
      return;
    }
  }
  clue_ = word;
  number_ = int(*n);
  // A number n allows n + 1 picks, so 2 gives 3; 0 allows kNoLimit, as many as there are cards.
  guesses_ = number_ == 0 ? kNoLimit : number_ + 1;
  phase_ = "guess";
  timer_.Set(kGuess, room.now());
  room.Changed();
}

void Spies::pick(Room& room, const Viewer& viewer, const Msg& msg) {
  if (phase_ != "guess" || !guesser(viewer.id)) return;
  // Out-of-range indices are dropped.
  std::optional<int64_t> i = msg.Int("i", 0, int64_t(kCards) - 1);
  if (!i) return;
  SpyCard& card = cards_[size_t(*i)];
  if (card.Revealed) return;
  card.Revealed = true;
  room.Changed();
  // The assassin decides the game before the counts, and both teams are counted, so uncovering the
  // other team's last agent wins the game for them.
  if (card.Color == "assassin")
    return end(room, otherTeam(turn_), lobby_.players.Name(viewer.id) + " found the assassin.");
  if (hidden("red") == 0) return end(room, "red", "Red found all their agents.");
  if (hidden("blue") == 0) return end(room, "blue", "Blue found all their agents.");
  if (card.Color == turn_) {
    // A card of the team's own colour uses one pick, and the turn passes once none are left; a
    // neutral card or the other team's card passes the turn at once.
    if (--guesses_ <= 0) passTurn(room);
    return;
  }
  passTurn(room);
}

void Spies::passTurn(Room& room) {
  turn_ = otherTeam(turn_);
  phase_ = "clue";
  clue_.clear();
  number_ = 0;
  guesses_ = 0;
  timer_.Set(kClue, room.now());
  room.Changed();
}

void Spies::end(Room& room, const std::string& winner, std::string why) {
  phase_ = "over";
  winner_ = winner;
  why_ = std::move(why);
  timer_.Set(kOver, room.now());
  room.Changed();
}

bool Spies::guesser(int64_t id) const {
  return teamOf(id) == turn_ && !isMaster(id);
}

std::string Spies::teamOf(int64_t id) const {
  auto found = team_.find(id);
  return found == team_.end() ? "" : found->second;
}

bool Spies::isMaster(int64_t id) const {
  // 0 stands for "no spymaster" in `master_`, so it never matches.
  if (id == 0) return false;
  return std::any_of(master_.begin(), master_.end(),
                     [&](const auto& entry) { return entry.second == id; });
}

int Spies::hidden(const std::string& color) const {
  return int(std::count_if(cards_.begin(), cards_.end(), [&](const SpyCard& card) {
    return !card.Revealed && card.Color == color;
  }));
}

std::vector<int64_t> Spies::members(const std::string& team) const {
  std::vector<int64_t> ids;
  for (int64_t id : lobby_.players.IDs())
    if (teamOf(id) == team) ids.push_back(id);
  return ids;
}

void Spies::Tick(Room& room, TimePoint now) {
  shared_.reset();
  if (phase_ == "lobby") {
    if (lobby_.Tick(now)) start(room);
    return;
  }
  if (!timer_.Done(now)) return;
  // In clue or guess an expired timer passes the turn; in over it sends the game back to the
  // lobby.
  if (running()) return passTurn(room);
  phase_ = "lobby";
  timer_.Clear();
  lobby_.Reopen(room);
  room.Changed();
}

void Spies::Left(Room& room, const Viewer& viewer) {
  shared_.reset();
  bool player = lobby_.Left(viewer);
  std::string team = teamOf(viewer.id);
  // A watcher leaving, or anyone leaving outside a game, only refreshes views when a player left.
  if (!running() || team.empty()) {
    if (player) room.Changed();
    return;
  }
  team_.erase(viewer.id);
  std::vector<int64_t> left = members(team);
  // A leaving spymaster hands the role to the first remaining member in join order.
  if (master_[team] == viewer.id) master_[team] = left.empty() ? 0 : left.front();
  room.Changed();
  std::string named = team;
  // Capitalised for the message: "red" becomes "Red".
  named[0] = char(named[0] - 'a' + 'A');
  // A team with nobody left, or with only one member who cannot be both spymaster and guesser,
  // loses.
  if (left.empty()) return end(room, otherTeam(team), "Everyone on " + team + " left.");
  if (left.size() == 1)
    return end(room, otherTeam(team), named + " is down to one: nobody left to guess.");
}

Json Spies::cardsFor(bool open) const {
  Json cards = Json::array();
  for (const SpyCard& card : cards_)
    cards.push_back(Json{{"word", card.Word},
                         {"color", card.Revealed || open ? card.Color : ""},
                         {"revealed", card.Revealed}});
  return cards;
}

const Spies::Shared& Spies::shared() {
  if (shared_) return *shared_;
  Shared made;
  // Built for an empty viewer at time zero; `ViewFrom` adds each viewer's own parts.
  made.lobby = lobby_.View(Viewer{}, TimePoint());
  if (phase_ != "lobby") {
    // Guessers and watchers see only revealed colours until the game is over.
    made.hidden = cardsFor(phase_ == "over");
    made.open = cardsFor(true);
    made.teams = Json{{"red", Json::array()}, {"blue", Json::array()}};
    for (const std::string team : {"red", "blue"}) {
      for (int64_t id : members(team)) {
        std::string name = lobby_.players.Name(id);
        if (master_.at(team) == id) name += " (spymaster)";
        made.teams[team].push_back(std::move(name));
      }
    }
    made.remaining = Json{{"red", hidden("red")}, {"blue", hidden("blue")}};
  }
  shared_ = std::move(made);
  return *shared_;
}

int64_t Spies::ViewGroup(const Viewer& viewer) {
  // Each team member, spymasters included, gets a view group of their own; everyone else is
  // grouped by the lobby.
  if (!teamOf(viewer.id).empty() || isMaster(viewer.id)) return viewer.id;
  return lobby_.ViewGroup(viewer);
}

Json Spies::View(const Viewer& viewer) {
  TimePoint now = room_.now();
  const Shared& common = shared();
  // The shared lobby part with this viewer's own fields added.
  Json lobby = lobby_.ViewFrom(common.lobby, viewer, now);
  Json view{{"phase", phase_}, {"lobby", std::move(lobby)}};
  if (phase_ == "lobby") return view;
  bool master = isMaster(viewer.id);
  // Hidden colours go only into the spymasters' copy of the table, until the game is over.
  view["cards"] = master ? common.open : common.hidden;
  view["team"] = teamOf(viewer.id);
  view["master"] = master;
  view["teams"] = common.teams;
  view["turn"] = turn_;
  view["clue"] = clue_;
  view["number"] = number_;
  view["guesses"] = guesses_;
  view["left"] = timer_.Left(now);
  view["winner"] = winner_;
  view["why"] = why_;
  view["remaining"] = common.remaining;
  return view;
}

std::unique_ptr<Activity> newSpies(Room& room) {
  return std::make_unique<Spies>(room);
}

std::vector<Command> spiesCommands() {
  // The bounds here match the checks in `pick` and `clue`.
  std::vector<Command> all = {
      {"spies", "pick", {{"i", "int", 0, Spies::kCards - 1, 0}}},
      {"spies",
       "clue",
       {{"word", "str", 0, 0, Spies::kMaxClue}, {"n", "int", 0, Spies::kMaxNumber, 0}}},
      {"spies", "pass", {}},
  };
  for (Command& command : lobbyCommands("spies"))
    all.push_back(std::move(command));
  return all;
}

}  // namespace fz::apps
