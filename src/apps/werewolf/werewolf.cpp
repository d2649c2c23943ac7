/*
 * Runs a hidden-role game through the phases "lobby", "night", "day" and "over", with Tick moving
 * night to dawn, day to dusk and over back to the lobby once timer_ is done. start deals roles;
 * night and dawn rebuild cands_ and a fresh Vote over it, and commands vote by index into cands_.
 * dawn and dusk read the tally through winners, then die, say and winCheck. Every entry point
 * drops shared_, and View rebuilds it once per change.
 */
#include "apps/werewolf/werewolf.h"

#include <algorithm>

#include <fmt/format.h>

#include "apps/registry.h"

namespace fz::apps {

// For example, 7 players give 1 wolf, 8 give 2, 12 give 3 and 16 give 4.
int Werewolf::wolvesFor(int players) {
  return players <= 7 ? 1 : players / 4;
}

Werewolf::Werewolf(Room& room) : room_(room) {}

void Werewolf::Message(Room& room, const Viewer& viewer, const Msg& msg) {
  // Any command may change state, so the shared view parts are dropped first.
  shared_.reset();
  if (phase_ == "lobby") {
    if (lobby_.Message(room, viewer, msg)) start(room);
    room.Changed();
    return;
  }
  // Once the game runs, only living players with a role act, and "i" must index the current vote's
  // choices, including the day's nobody slot.
  if (!running() || !alive(viewer.id)) return;
  std::optional<int64_t> i = msg.Int("i", 0, int64_t(vote_.N) - 1);
  if (!i) return;
  std::string word = msg.Kind();
  if (word == "kill") {
    kill(room, viewer.id, int(*i));
  } else if (word == "see") {
    see(room, viewer.id, int(*i));
  } else if (word == "exile") {
    exile(room, viewer.id, int(*i));
  }
}

void Werewolf::start(Room& room) {
  std::vector<int64_t> ids = lobby_.players.IDs();
  // The first wolvesFor(n) shuffled ids are wolves, and from 5 players on the next is the seer: 4
  // players give 1 wolf and 3 villagers, and 8 give 2 wolves, a seer and 5 villagers.
  Shuffle(ids, room.Rand);
  int n = int(ids.size());
  int wolves = wolvesFor(n);
  role_.clear();
  alive_.clear();
  seen_.clear();
  news_.clear();
  winner_.clear();
  day_ = 0;
  for (int k = 0; k < n; ++k) {
    bool seer = n >= 5 && k == wolves;
    role_[ids[size_t(k)]] = k < wolves ? "wolf" : seer ? "seer" : "villager";
    alive_[ids[size_t(k)]] = true;
  }
  say(n > 7 ? fmt::format("Night falls. There are {} wolves among you.", wolves)
            : "Night falls. There is a wolf among you.");
  night(room);
}

void Werewolf::night(Room& room) {
  phase_ = "night";
  seeing_ = 0;
  // Everyone living is listed, wolves too, so the list itself tells a villager nothing.
  cands_.clear();
  for (int64_t id : lobby_.players.IDs())
    if (alive(id)) cands_.push_back(id);
  // One choice per listed player; seeing_ is cleared so that the seer gets one new look.
  vote_ = Vote(int(cands_.size()));
  timer_.Set(kNight, room.now());
  room.Changed();
}

void Werewolf::dawn(Room& room) {
  ++day_;
  std::vector<int> best = winners();
  if (best.empty()) {
    say(fmt::format("Day {}: nobody was eaten.", day_));
  } else {
    // Among tied top choices, Pick draws one victim with the room's random source.
    int64_t victim = cands_[size_t(Pick(best, room.Rand))];
    die(victim);
    say(fmt::format("Day {}: {} was eaten in the night. They were a {}.", day_,
                    lobby_.players.Name(victim), roleOf(victim)));
  }
  // The seer learns the role only at dawn, recorded under the id they looked at.
  if (seeing_ != 0) seen_[seeing_] = roleOf(seeing_);
  if (winCheck(room)) return;
  phase_ = "day";
  cands_.clear();
  for (int64_t id : lobby_.players.IDs())
    if (alive(id) && role_.contains(id)) cands_.push_back(id);
  // The extra choice, at index cands_.size(), stands for sending nobody away.
  vote_ = Vote(int(cands_.size()) + 1);
  timer_.Set(kDay, room.now());
  room.Changed();
}

void Werewolf::dusk(Room& room) {
  std::vector<int> best = winners();
  // Only a single top choice that is a candidate exiles: with 5 candidates, a win by choice 5, or
  // any tie, sends no one.
  if (best.size() == 1 && best[0] < int(cands_.size())) {
    int64_t out = cands_[size_t(best[0])];
    die(out);
    say(fmt::format("The village sent {} away. They were a {}.", lobby_.players.Name(out),
                    roleOf(out)));
  } else {
    say("The village couldn't agree, and nobody was sent away.");
  }
  if (winCheck(room)) return;
  say("Night falls.");
  night(room);
}

bool Werewolf::winCheck(Room& room) {
  int wolves = 0;
  int others = 0;
  for (const auto& [id, role] : role_) {
    if (!alive(id)) continue;
    (role == "wolf" ? wolves : others) += 1;
  }
  // No wolves left is a village win; otherwise the wolves win once they at least match the rest,
  // for example 2 against 2.
  if (wolves == 0) {
    winner_ = "village";
    say("The wolves are gone. The village wins.");
  } else if (wolves >= others) {
    winner_ = "wolves";
    say("The wolves outnumber the village. The wolves win.");
  } else {
    return false;
  }
  phase_ = "over";
  timer_.Set(kOver, room.now());
  room.Changed();
  return true;
}

void Werewolf::kill(Room& room, int64_t voter, int i) {
  if (phase_ != "night" || roleOf(voter) != "wolf") return;
  int64_t victim = cands_[size_t(i)];
  if (!alive(victim) || roleOf(victim) == "wolf") return;
  if (!vote_.Cast(voter, i)) return;
  // Only wolves get a fresh view, so nobody else learns of night ballots; a wolf may change its
  // ballot by voting again.
  refresh(room, "wolf");
}

void Werewolf::see(Room& room, int64_t seer, int i) {
  // One look per night, at a living player other than the seer.
  if (phase_ != "night" || roleOf(seer) != "seer" || seeing_ != 0) return;
  int64_t target = cands_[size_t(i)];
  if (target == seer || !alive(target)) return;
  seeing_ = target;
  refresh(room, "seer");
}

void Werewolf::exile(Room& room, int64_t voter, int i) {
  if (phase_ != "day") return;
  bool nobody = i == int(cands_.size());
  if (!nobody && (cands_[size_t(i)] == voter || !alive(cands_[size_t(i)]))) return;
  // Day ballots are public, so the whole room is marked changed.
  if (vote_.Cast(voter, i)) room.Changed();
}

void Werewolf::die(int64_t id) {
  alive_[id] = false;
  // The dead have no say, and a ballot for them must not send anyone off a second time.
  vote_.Drop(id);
}

std::vector<int> Werewolf::winners() const {
  std::vector<int> counts = vote_.Counts();
  // Ballots for dead candidates count for nothing; the nobody slot lies past cands_ and keeps its
  // count.
  for (size_t k = 0; k < cands_.size() && k < counts.size(); ++k)
    if (!alive(cands_[k])) counts[k] = 0;
  int most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  std::vector<int> best;
  for (size_t k = 0; most > 0 && k < counts.size(); ++k)
    if (counts[k] == most) best.push_back(int(k));
  return best;
}

void Werewolf::refresh(Room& room, const std::string& role) {
  for (const Viewer& viewer : room.Viewers())
    if (roleOf(viewer.id) == role)
      room.To(viewer.id, Json{{"kind", "view"}, {"view", View(viewer)}});
}

void Werewolf::say(std::string line) {
  news_.push_back(std::move(line));
  // Only the last kNewsLines lines are kept.
  while (news_.size() > kNewsLines)
    news_.pop_front();
}

bool Werewolf::alive(int64_t id) const {
  auto found = alive_.find(id);
  return found != alive_.end() && found->second;
}

std::string Werewolf::roleOf(int64_t id) const {
  auto found = role_.find(id);
  return found == role_.end() ? "" : found->second;
}

void Werewolf::Tick(Room& room, TimePoint now) {
  shared_.reset();
  if (phase_ == "lobby") {
    if (lobby_.Tick(now)) start(room);
    return;
  }
  if (!timer_.Done(now)) return;
  if (phase_ == "night") {
    dawn(room);
  } else if (phase_ == "day") {
    dusk(room);
  } else if (phase_ == "over") {
    phase_ = "lobby";
    timer_.Clear();
    role_.clear();
    alive_.clear();
    seen_.clear();
    cands_.clear();
    vote_ = Vote();
    seeing_ = 0;
    lobby_.Reopen(room);
    room.Changed();
  }
}

void Werewolf::Left(Room& room, const Viewer& viewer) {
  shared_.reset();
  if (!running()) {
    if (lobby_.Left(viewer)) room.Changed();
    return;
  }
  // A departure by a dead or roleless player leaves the game as it is.
  if (!alive(viewer.id)) return;
  die(viewer.id);
  say(fmt::format("{} wandered off. They were a {}.", lobby_.players.Name(viewer.id),
                  roleOf(viewer.id)));
  // A departure can end the game, for example when the last wolf leaves.
  winCheck(room);
  room.Changed();
}

Json Werewolf::playersFor(const std::string& mine) const {
  Json players = Json::array();
  for (const Player* player : lobby_.players.List()) {
    if (!role_.contains(player->ID)) continue;
    Json entry{{"name", player->Name}, {"alive", alive(player->ID)}};
    std::string role = roleOf(player->ID);
    // A role shows when its player is dead, when the game is over, or to a wolf looking at a wolf;
    // a seer also sees each role its looks recorded.
    bool shown = !alive(player->ID) || phase_ == "over" || (mine == "wolf" && role == "wolf");
    if (mine == "seer" && seen_.contains(player->ID)) role = seen_.at(player->ID), shown = true;
    if (shown) entry["role"] = role;
    players.push_back(std::move(entry));
  }
  return players;
}

const Werewolf::Shared& Werewolf::shared() {
  if (shared_) return *shared_;
  Shared made;
  // Built for an empty viewer at time zero; View adds each viewer's own parts through ViewFrom.
  made.lobby = lobby_.View(Viewer{}, TimePoint());
  made.news = news_;
  for (int64_t id : cands_)
    made.choices.push_back(Json{{"name", lobby_.players.Name(id)}});
  // With no candidates nothing was pushed, so choices would stay null.
  if (made.choices.is_null()) made.choices = Json::array();
  made.counts = vote_.Counts();
  shared_ = std::move(made);
  return *shared_;
}

int64_t Werewolf::ViewGroup(const Viewer& viewer) {
  // Views differ by role, ballot and life, so anyone with a role gets a group of their own.
  if (!roleOf(viewer.id).empty()) return viewer.id;
  return lobby_.ViewGroup(viewer);
}

Json Werewolf::View(const Viewer& viewer) {
  TimePoint now = room_.now();
  const Shared& common = shared();
  Json lobby = lobby_.ViewFrom(common.lobby, viewer, now);
  Json view{{"phase", phase_}, {"lobby", std::move(lobby)}, {"news", common.news}};
  if (phase_ == "lobby") return view;
  std::string mine = roleOf(viewer.id);
  bool wolf = mine == "wolf";
  view["role"] = mine;
  view["alive"] = alive(viewer.id);
  // Everyone without a role of the night sees the same list: it is built once per change.
  std::string seenAs = wolf || mine == "seer" ? mine : "";
  auto [players, fresh] = shared_->players.try_emplace(seenAs);
  if (fresh) players->second = playersFor(seenAs);
  view["players"] = players->second;
  view["choices"] = common.choices;
  view["choice"] = vote_.Choice(viewer.id);
  // Tallies show to everyone by day, but at night only to wolves.
  if (phase_ == "day" || (phase_ == "night" && wolf)) view["counts"] = common.counts;
  if (phase_ == "night" && mine == "seer" && seeing_ != 0)
    view["seeing"] = lobby_.players.Name(seeing_);
  view["left"] = timer_.Left(now);
  view["winner"] = winner_;
  view["day"] = day_;
  return view;
}

std::unique_ptr<Activity> newWerewolf(Room& room) {
  return std::make_unique<Werewolf>(room);
}

std::vector<Command> werewolfCommands() {
  // By day the last choice is nobody: 16 players and one more.
  std::vector<Command> all = {
      {"werewolf", "kill", {{"i", "int", 0, Werewolf::kMaxPlayers - 1, 0}}},
      {"werewolf", "see", {{"i", "int", 0, Werewolf::kMaxPlayers - 1, 0}}},
      {"werewolf", "exile", {{"i", "int", 0, Werewolf::kMaxPlayers, 0}}},
  };
  for (Command& command : lobbyCommands("werewolf"))
    all.push_back(std::move(command));
  return all;
}

}  // namespace fz::apps
