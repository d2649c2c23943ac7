/*
 * Runs one crossword tile game in a room through the phases "lobby", "play" and "over" held in
 * phase_. Message passes lobby commands to the lobby, and in play it accepts "play", "swap" or
 * "pass" only from the current player. Tick drives the lobby countdown, the turn deadline and the
 * pause after a game. start deals racks from the shuffled bag, play writes board_ and drops the
 * cached grid, and swaps, passes and timeouts all go through passStep, which can end the game just
 * as an emptied rack does.
 */
#include "apps/tiles/tiles.h"

#include <fmt/format.h>

#include "apps/dictionary.h"
#include "apps/registry.h"
#include "apps/shuffle.h"

namespace fz::apps {
namespace {

// The parts of a view that never change, made once.
const Json& premiumJson() {
  // Built on the first call and reused by every later view.
  static const Json premium = tiles::premiums();
  return premium;
}

const Json& valuesJson() {
  // Maps each letter "A" to "Z" to its tile value, computed once.
  static const Json values = [] {
    Json all = Json::object();
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      all[std::string(1, letter)] = tiles::value(letter);
    return all;
  }();
  return values;
}

// Uppercases ASCII letters only; any other byte passes through unchanged.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

}  // namespace

Tiles::Tiles(Room& room) : room_(room) {}

void Tiles::Joined(Room&, const Viewer& viewer) {
  if (lobby_.players.Has(viewer.id)) lobby_.players.Add(viewer);
}

void Tiles::Message(Room& room, const Viewer& viewer, const Msg& msg) {
  // When the lobby reports that the game should begin, start marks the room changed itself.
  if (phase_ == "lobby") {
    if (lobby_.Message(room, viewer, msg))
      start(room);
    else
      room.Changed();
    return;
  }
  // Outside play, commands from anyone but the current player, or from someone not among the
  // lobby's players, are dropped without reply.
  if (phase_ != "play" || viewer.id != turns_.Current() || !lobby_.players.Has(viewer.id)) return;
  std::string word = msg.Kind();
  if (word == "play") {
    play(room, viewer.id, msg);
  } else if (word == "swap") {
    swap(room, viewer.id, msg);
  } else if (word == "pass") {
    last_ = lobby_.players.Name(viewer.id) + " passed.";
    // A pass counts towards the run of scoreless turns that ends the game.
    passStep(room);
  }
}

void Tiles::start(Room& room) {
  // The first play would otherwise wait while the word list loads.
  dictionary();
  // Dropping gridShown_ makes the next view rebuild the grid from the empty board.
  board_ = {};
  gridShown_ = nullptr;
  racks_.clear();
  passes_ = 0;
  last_.clear();
  // Racks are dealt from the bag's front in the lobby's player order, while the turn order is
  // shuffled separately, so dealing order says nothing about who plays first.
  std::vector<char> bag = tiles::fullBag();
  Shuffle(bag, room.Rand);
  bag_.assign(bag.begin(), bag.end());
  for (Player* player : lobby_.players.List()) {
    player->Score = 0;
    refill(racks_[player->ID]);
  }
  std::vector<int64_t> order = lobby_.players.IDs();
  Shuffle(order, room.Rand);
  turns_.Set(order);
  turns_.timer.Set(kTurnFor, room.now());
  // Clears the game-over countdown that Tick watches outside play.
  timer_.Clear();
  phase_ = "play";
  room.Changed();
}

void Tiles::refill(std::string& rack) {
  while (rack.size() < tiles::kRack && !bag_.empty()) {
    rack += bag_.front();
    bag_.pop_front();
  }
}

void Tiles::nope(Room& room, int64_t id, const std::string& why) {
  room.To(id, Json{{"kind", "nope"}, {"why", why}});
}

void Tiles::play(Room& room, int64_t id, const Msg& msg) {
  // A malformed tile list is dropped silently; a placement the rules reject gets a "nope" with the
  // verdict's reason and changes nothing.
  auto placed = tiles::readPlay(msg.get("tiles"));
  if (!placed) return;
  std::string& rack = racks_[id];
  tiles::Verdict verdict = tiles::judge(board_, rack, *placed, IsWord);
  if (!verdict.why.empty()) return nope(room, id, verdict.why);

  std::string letters;
  for (const tiles::Placed& tile : *placed) {
    board_[tile.r][tile.c] = tile.letter;
    letters += tile.letter;
  }
  gridShown_ = nullptr;
  rack = *tiles::takeFrom(rack, letters);
  Player* player = lobby_.players.Get(id);
  player->Score += verdict.score;
  std::string words;
  for (const tiles::Word& word : verdict.words)
    words += (words.empty() ? "" : ", ") + word.text;
  last_ = fmt::format("{} played {} for {}.", player->Name, words, verdict.score);
  // A scoring play ends the run of passes counted by passStep.
  passes_ = 0;
  refill(rack);
  // The rack is empty after refilling only once the bag is empty; that player went out and
  // collects the others' rack values in end.
  if (rack.empty()) return end(room, id);
  turns_.Next(kTurnFor, room.now());
  room.Changed();
}

void Tiles::swap(Room& room, int64_t id, const Msg& msg) {
  // The swap is refused when the rack lacks the letters or the bag holds fewer tiles than are
  // returned, for example 3 letters with 2 left in the bag.
  std::string letters = upper(msg.Str("letters", tiles::kRack));
  std::string& rack = racks_[id];
  auto kept = tiles::takeFrom(rack, letters);
  if (!kept || bag_.size() < letters.size()) return nope(room, id, "Can't swap those.");
  // Returned tiles go in before the shuffle and refill, so the player can draw some of them back.
  bag_.insert(bag_.end(), letters.begin(), letters.end());
  Shuffle(bag_, room.Rand);
  rack = *kept;
  refill(rack);
  last_ = fmt::format("{} swapped {} tiles.", lobby_.players.Name(id), letters.size());
  passStep(room);
}

void Tiles::passStep(Room& room) {
  ++passes_;
  // Passes, swaps and timeouts all count: with 3 players, 6 such turns in a row end the game with
  // nobody going out.
  if (passes_ >= 2 * turns_.Len()) return end(room, 0);
  turns_.Next(kTurnFor, room.now());
  room.Changed();
}

void Tiles::end(Room& room, int64_t wentOut) {
  // Each rack's value is taken from its owner and summed; with racks worth 5 and 3 left, the
  // player who went out gains 8. wentOut 0 gives the sum to nobody.
  int64_t leftOver = 0;
  for (const auto& [id, rack] : racks_) {
    int64_t worth = tiles::rackValue(rack);
    if (Player* owner = lobby_.players.Get(id)) owner->Score -= worth;
    leftOver += worth;
  }
  if (Player* goer = lobby_.players.Get(wentOut)) goer->Score += leftOver;
  // The winner named is the first entry of the lobby's board, or "?" when that is empty.
  std::vector<Player> board = lobby_.players.Board();
  last_ += fmt::format(" Game over: {} wins.", board.empty() ? "?" : board.front().Name);
  // Views now show 0 left for the turn, and timer_ counts down the kOverFor pause before Tick
  // reopens the lobby.
  turns_.timer.Clear();
  phase_ = "over";
  timer_.Set(kOverFor, room.now());
  room.Changed();
}

void Tiles::Left(Room& room, const Viewer& viewer) {
  if (!lobby_.players.Has(viewer.id)) return;
  if (phase_ == "play") {
    auto rack = racks_.find(viewer.id);
    if (rack != racks_.end()) {
      bag_.insert(bag_.end(), rack->second.begin(), rack->second.end());
      racks_.erase(rack);
    }
    // If the leaver held the turn, Next moves to whoever came after them; once nobody is left, the
    // game ends with no one going out.
    bool wasTurn = turns_.Remove(viewer.id);
    if (turns_.Len() == 0)
      end(room, 0);
    else if (wasTurn)
      turns_.Next(kTurnFor, room.now());
  }
  lobby_.Left(viewer);
  room.Changed();
}

void Tiles::Tick(Room& room, TimePoint now) {
  if (phase_ == "lobby") {
    if (lobby_.Tick(now)) start(room);
  } else if (phase_ == "play") {
    // A player who runs out of time is treated as passing.
    if (!turns_.timer.Done(now)) return;
    last_ = lobby_.players.Name(turns_.Current()) + " ran out of time.";
    passStep(room);
  } else if (timer_.Done(now)) {
    phase_ = "lobby";
    timer_.Clear();
    lobby_.Reopen(room);
    room.Changed();
  }
}

Json Tiles::View(const Viewer& viewer) {
  TimePoint now = room_.now();
  Json view{{"phase", phase_},
            {"lobby", lobby_.View(viewer, now)},
            {"board", toJson(lobby_.players.Board())}};
  if (phase_ == "lobby") return view;
  auto rack = racks_.find(viewer.id);
  view["grid"] = gridJson();
  view["premium"] = premiumJson();
  view["rack"] = rack == racks_.end() ? "" : rack->second;
  view["bag"] = bag_.size();
  view["turn"] = lobby_.players.Name(turns_.Current());
  // The id check keeps viewer 0 from matching the 0 that Current returns when there is no current
  // turn.
  view["mine"] = phase_ == "play" && viewer.id != 0 && viewer.id == turns_.Current();
  view["left"] = turns_.timer.Left(now);
  view["last"] = last_;
  view["values"] = valuesJson();
  return view;
}

int64_t Tiles::ViewGroup(const Viewer& viewer) {
  // A rack holder or the current player gets a group of their own, because the view shows their
  // rack; everyone else is grouped by the lobby.
  if (racks_.count(viewer.id) || viewer.id == turns_.Current()) return viewer.id;
  return lobby_.ViewGroup(viewer);
}

const Json& Tiles::gridJson() {
  // Rebuilt only when null, that is after start, a play or setBoard; each row becomes one string
  // with "." for an empty square.
  if (gridShown_.is_null()) {
    gridShown_ = Json::array();
    for (const auto& row : board_) {
      std::string line;
      for (char square : row)
        line += square ? square : '.';
      gridShown_.push_back(std::move(line));
    }
  }
  return gridShown_;
}

std::unique_ptr<Activity> newTiles(Room& room) {
  return std::make_unique<Tiles>(room);
}

std::vector<Command> tilesCommands() {
  // The swap's letters are capped at kRack, as swap reads them; the lobby's commands follow the
  // game's own.
  std::vector<Command> all = {{"tiles", "play", {{"tiles", "tiles", 0, 0, 0}}},
                              {"tiles", "swap", {{"letters", "str", 0, 0, tiles::kRack}}},
                              {"tiles", "pass", {}}};
  for (Command& command : lobbyCommands("tiles"))
    all.push_back(std::move(command));
  return all;
}

}  // namespace fz::apps
