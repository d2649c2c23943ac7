/*
 * Runs one Anagrams game as a two-phase loop: a guess phase lasting kGuessFor, then a reveal phase
 * lasting kRevealFor, both timed by timer_ and ended in Tick. Message is the only way to score.
 * The reveal phase is reached either by a correct guess or by time running out, and newRound then
 * starts the next word.
 */
#include "apps/anagram/anagram.h"

#include "apps/anagram/jumble.h"
#include "apps/dictionary.h"
#include "apps/text.h"

namespace fz::apps {

Anagram::Anagram(Room& room) : room_(room) {
  newRound(room);
}

void Anagram::newRound(Room& room) {
  word_ = anagram::pickWord(room.Rand);
  letters_ = anagram::jumble(word_, room.Rand, IsWord);
  phase_ = "guess";
  winner_.clear();
  answer_.clear();
  timer_.Set(kGuessFor, room.now());
  room.Changed();
}

void Anagram::reveal(Room& room, std::string winner, std::string answer) {
  phase_ = "reveal";
  winner_ = std::move(winner);
  answer_ = std::move(answer);
  timer_.Set(kRevealFor, room.now());
  room.Changed();
}

void Anagram::Joined(Room&, const Viewer& viewer) {
  // Only viewers already on the board are passed to Add again; newcomers join it when they first
  // solve a word in Message.
  if (players_.Has(viewer.id)) players_.Add(viewer);
}

void Anagram::Message(Room& room, const Viewer& viewer, const Msg& msg) {
  if (msg.Kind() != "guess" || phase_ != "guess" || viewer.name.empty()) return;
  std::string guess = Normal(msg.Str("guess", kMaxGuess));
  // A wrong guess is echoed only to its sender and leaves the round running.
  if (!anagram::solves(guess, word_, IsWord)) {
    room.To(viewer.id, Json{{"kind", "wrong"}, {"guess", guess}});
    return;
  }
  Player* player = players_.Add(viewer);
  player->Score += 1;
  reveal(room, player->Name, guess);
}

void Anagram::Tick(Room& room, TimePoint now) {
  if (!timer_.Done(now)) return;
  if (phase_ == "guess")
    reveal(room, "", word_);
  else
    newRound(room);
}

Json Anagram::View(const Viewer& viewer) {
  return Json{{"phase", phase_},
              {"letters", letters_},
              {"left", timer_.Left(room_.now())},
              {"winner", winner_},
              {"answer", answer_},
              {"board", toJson(players_.Board())},
              {"named", !viewer.name.empty()}};
}

std::unique_ptr<Activity> newAnagram(Room& room) {
  return std::make_unique<Anagram>(room);
}

std::vector<Command> anagramCommands() {
  return {{"anagram", "guess", {{"guess", "str", 0, 0, 10}}}};
}

}  // namespace fz::apps
