/*
 * Runs draw-and-guess as a phase machine in `phase_`: lobby, then draw and reveal for each turn,
 * then over and back to lobby. The lobby decides when a game starts; `turns_` holds the drawing
 * order and the turn timer, while `timer_` times the reveal and the game over. During a draw
 * anyone may send guesses, but sheet commands count only from the current drawer. `View` builds
 * each viewer's copy, hiding the word from those who have not guessed it.
 */
#include "apps/sketch/sketch.h"

#include <algorithm>

#include "apps/nouns.h"
#include "apps/registry.h"

namespace fz::apps {

Sketch::Sketch(Room& room) : room_(room) {}

void Sketch::Message(Room& room, const Viewer& viewer, const Msg& msg) {
  // In the lobby every message goes to the lobby, and views are refreshed whatever it did.
  if (phase_ == "lobby") {
    if (lobby_.Message(room, viewer, msg)) start(room);
    room.Changed();
    return;
  }
  if (phase_ != "draw") return;
  if (msg.Kind() == "guess") return guess(room, viewer, msg);
  // Any other message from someone who is not drawing is dropped.
  if (viewer.id == turns_.Current()) drawing(room, viewer, msg);
}

void Sketch::start(Room& room) {
  // Scores go back to zero at each start, so a game after "over" begins fresh.
  for (Player* player : lobby_.players.List())
    player->Score = 0;
  turns_.Set(lobby_.players.IDs());
  beginTurn(room);
}

void Sketch::beginTurn(Room& room) {
  // Drawn from the room's generator, so one seed replays the same words.
  word_ = std::string(Pick(nouns(), room.Rand));
  phase_ = "draw";
  guessed_.clear();
  feed_.clear();
  wall_.clear();
  timer_.Clear();
  // The turn's time lives in `turns_`; `timer_` is cleared and only serves the reveal and the game
  // over.
  turns_.timer.Set(kTurn, room.now());
  // Pages are told to wipe their sheet as well as getting new views.
  room.All(Json{{"kind", "clear"}});
  room.Changed();
}

void Sketch::reveal(Room& room) {
  phase_ = "reveal";
  timer_.Set(kReveal, room.now());
  room.Changed();
}

bool Sketch::everyoneGuessed() const {
  // Everyone but the drawer: with `turns_.Len()` at 4, three right guesses end the turn.
  return int(guessed_.size()) >= turns_.Len() - 1;
}

void Sketch::guess(Room& room, const Viewer& viewer, const Msg& msg) {
  bool player = lobby_.players.Has(viewer.id);
  bool guessedAlready = std::find(guessed_.begin(), guessed_.end(), viewer.id) != guessed_.end();
  // Watchers, the drawer and anyone already right cannot guess.
  if (!player || viewer.id == turns_.Current() || guessedAlready) return;
  std::string text = msg.Str("guess", kMaxGuess);
  std::string name = lobby_.players.Name(viewer.id);
  if (Normal(text) == word_) {
    Player* guesser = lobby_.players.Get(viewer.id);
    // The first right guess scores 4, the second 3, the third 2, then 1 each (4 - 5 gives -1,
    // raised to 1); the drawer scores 1 for each, when still a player.
    guesser->Score += std::max<int64_t>(1, 4 - int64_t(guessed_.size()));
    if (Player* drawer = lobby_.players.Get(turns_.Current())) drawer->Score += 1;
    guessed_.push_back(viewer.id);
    say("✓ " + name + " got it");
    // `reveal` marks the room changed itself.
    if (everyoneGuessed()) return reveal(room);
  } else if (!text.empty()) {
    // A wrong guess shows in the feed; an empty one is dropped.
    say(name + ": " + text);
  }
  room.Changed();
}

void Sketch::say(std::string line) {
  feed_.push_back(std::move(line));
  // Only the latest kFeedLines (8) lines stay.
  while (feed_.size() > kFeedLines)
    feed_.pop_front();
}

void Sketch::drawing(Room& room, const Viewer& viewer, const Msg& msg) {
  std::string word = msg.Kind();
  // Strokes go out as events and are kept in `wall_` for later views; the room is not marked
  // changed, so views are not rebuilt for each stroke.
  if (word == "line") {
    if (std::optional<Stroke> stroke = wall_.draw(viewer.id, msg))
      room.All(Json{{"kind", "line"}, {"line", toJson(*stroke)}});
  } else if (word == "erase" || word == "undo") {
    std::vector<int64_t> ids = word == "erase" ? wall_.erase(msg) : wall_.undo(viewer.id);
    // Both return the removed stroke ids; with none, nothing is sent.
    if (!ids.empty()) room.All(Json{{"kind", "erase"}, {"ids", ids}});
  } else if (word == "clear") {
    wall_.clear();
    room.All(Json{{"kind", "clear"}});
  }
}

void Sketch::Tick(Room& room, TimePoint now) {
  if (phase_ == "lobby") {
    if (lobby_.Tick(now)) start(room);
    return;
  }
  if (phase_ == "draw") {
    // The drawer running out of time reveals the word even when nobody guessed it.
    if (turns_.timer.Done(now)) reveal(room);
  } else if (phase_ == "reveal") {
    if (!timer_.Done(now)) return;
    turns_.Next(kTurn, now);
    // Another turn while `turns_.Rounds()` is below kRounds and at least two players remain;
    // otherwise the game is over for kOver.
    if (turns_.Rounds() < kRounds && turns_.Len() >= 2) return beginTurn(room);
    phase_ = "over";
    timer_.Set(kOver, now);
    room.Changed();
  } else if (phase_ == "over" && timer_.Done(now)) {
    phase_ = "lobby";
    timer_.Clear();
    lobby_.Reopen(room);
    room.Changed();
  }
}

void Sketch::Left(Room& room, const Viewer& viewer) {
  // Someone who was not a player changes nothing.
  if (!lobby_.Left(viewer)) return;
  if (phase_ != "lobby") {
    bool wasDrawing = turns_.Remove(viewer.id);
    std::erase(guessed_, viewer.id);
    // The word is revealed when the drawer left, or when the remaining guessers have all got it.
    if (phase_ == "draw" && (wasDrawing || everyoneGuessed())) reveal(room);
  }
  room.Changed();
}

Json Sketch::View(const Viewer& viewer) {
  // The stored room gives the clock, since `View` is passed no room.
  TimePoint now = room_.now();
  Json view{{"phase", phase_},
            {"lobby", lobby_.View(viewer, now)},
            {"board", toJson(lobby_.players.Board())}};
  if (phase_ == "lobby") return view;
  int64_t drawer = turns_.Current();
  // A drawer id of 0 means no turn; the check keeps a viewer with id 0 from counting as the
  // drawer.
  bool drawing = drawer != 0 && viewer.id == drawer;
  bool knows = drawing || phase_ != "draw" ||
               std::find(guessed_.begin(), guessed_.end(), viewer.id) != guessed_.end();
  std::string hint;
  // One "_ " per byte of the word: "cat" gives "_ _ _ ".
  for (size_t i = 0; i < word_.size(); ++i)
    hint += "_ ";
  view["drawer"] = lobby_.players.Name(drawer);
  view["drawing"] = drawing;
  view["word"] = knows ? word_ : "";
  view["hint"] = hint;
  view["lines"] = wall_.linesJson();
  view["feed"] = feed_;
  view["left"] = phase_ == "draw" ? turns_.timer.Left(now) : timer_.Left(now);
  view["playing"] = lobby_.players.Has(viewer.id);
  return view;
}

std::unique_ptr<Activity> newSketch(Room& room) {
  return std::make_unique<Sketch>(room);
}

std::vector<Command> sketchCommands() {
  // The sheet's and the lobby's commands are added under "sketch".
  std::vector<Command> all = {{"sketch", "guess", {{"guess", "str", 0, 0, 30}}}};
  for (Command& command : wallCommands("sketch"))
    all.push_back(std::move(command));
  for (Command& command : lobbyCommands("sketch"))
    all.push_back(std::move(command));
  return all;
}

}  // namespace fz::apps
