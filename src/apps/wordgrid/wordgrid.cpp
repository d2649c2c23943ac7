/*
 * Runs one Word Grid room in three steps that repeat: a play phase in which named guests send
 * words, then a results phase, then a new deal. Tick ends each phase when the one timer runs out.
 * Message judges each word against the grid and the dictionary, and records accepted words per
 * player in found_. endRound turns found_ into scored results and adds them to the players'
 * totals. deal clears both for the next round.
 */
#include "apps/wordgrid/wordgrid.h"

#include <algorithm>

#include "apps/dictionary.h"
#include "apps/text.h"

namespace fz::apps {
namespace {

Json toJson(const wordgrid::Result& result) {
  Json words = Json::array();
  for (const auto& w : result.words)
    words.push_back(Json{{"word", w.word}, {"unique", w.unique}});
  return Json{{"name", result.name}, {"score", result.score}, {"words", std::move(words)}};
}

}  // namespace

WordGrid::WordGrid(Room& room) : room_(room) {
  deal(room);
}

void WordGrid::deal(Room& room) {
  grid_ = wordgrid::deal(room.Rand);
  found_.clear();
  results_.clear();
  phase_ = "play";
  timer_.Set(kPlayFor, room.now());
  room.Changed();
}

// Only a viewer who is already a player is added here; a guest first becomes a player by sending a
// word while named.
void WordGrid::Joined(Room&, const Viewer& viewer) {
  if (players_.Has(viewer.id)) players_.Add(viewer);
}

// Checks run from cheapest to dearest: the word's path is traced only after its length and novelty
// pass, and the dictionary is asked last. Another player's copy of the word is not a refusal.
std::string WordGrid::judge(int64_t id, const std::string& word) const {
  if (word.size() < kShortest) return "too short";
  auto mine = found_.find(id);
  if (mine != found_.end() &&
      std::find(mine->second.begin(), mine->second.end(), word) != mine->second.end())
    return "got it already";
  if (wordgrid::trace(grid_, word).empty()) return "not in the grid";
  if (!IsWord(word)) return "not a word";
  return "";
}

void WordGrid::Message(Room& room, const Viewer& viewer, const Msg& msg) {
  if (msg.Kind() != "word" || phase_ != "play" || viewer.name.empty()) return;
  players_.Add(viewer);
  std::string word = Normal(msg.Str("word", kMaxWord));
  std::string why = judge(viewer.id, word);
  if (why.empty()) {
    found_[viewer.id].push_back(word);
    room.Changed();
  }
  // The sender always gets a reply; why is empty when the word was taken.
  room.To(viewer.id, Json{{"kind", "said"}, {"word", word}, {"why", why}});
}

void WordGrid::endRound(Room& room) {
  std::vector<wordgrid::Finder> finders;
  for (Player* player : players_.List()) {
    auto words = found_.find(player->ID);
    // A player who found nothing still gets an empty list, so every player appears in the results,
    // with 0 points.
    finders.push_back({player->ID, player->Name,
                       words == found_.end() ? std::vector<std::string>{} : words->second});
  }
  results_ = wordgrid::score(finders);
  for (const wordgrid::Result& result : results_)
    if (Player* player = players_.Get(result.id)) player->Score += result.score;
  phase_ = "results";
  timer_.Set(kResultsFor, room.now());
  room.Changed();
}

void WordGrid::Tick(Room& room, TimePoint now) {
  if (!timer_.Done(now)) return;
  if (phase_ == "play")
    endRound(room);
  else
    deal(room);
}

Json WordGrid::View(const Viewer& viewer) {
  Json counts = Json::array();
  for (Player* player : players_.List()) {
    auto words = found_.find(player->ID);
    counts.push_back(
        Json{{"name", player->Name}, {"found", words == found_.end() ? 0 : words->second.size()}});
  }
  Json results = Json::array();
  for (const wordgrid::Result& result : results_)
    results.push_back(toJson(result));
  auto mine = found_.find(viewer.id);
  return Json{{"phase", phase_},
              {"left", timer_.Left(room_.now())},
              {"grid", grid_},
              {"mine", mine == found_.end() ? Json::array() : Json(mine->second)},
              {"counts", std::move(counts)},
              {"results", std::move(results)},
              {"board", toJson(players_.Board())},
              {"named", !viewer.name.empty()}};
}

std::unique_ptr<Activity> newWordGrid(Room& room) {
  return std::make_unique<WordGrid>(room);
}

std::vector<Command> wordGridCommands() {
  return {{"wordgrid", "word", {{"word", "str", 0, 0, 16}}}};
}

}  // namespace fz::apps
