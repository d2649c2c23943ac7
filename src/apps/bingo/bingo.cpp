/*
 * Runs one Bingo game for a room. deal builds a word pool, either from the subtitle lines still to
 * come in the playing film or from shuffled nouns, indexes the pool by word and gives each present
 * viewer a card. Tick then adds words to said_, either by following the film's position through
 * spoken_ or by calling one pool word each time call_ runs out, and checkWinners marks cards that
 * hold a complete line. The again_ countdown starts once every card has won or, with nouns, every
 * word was called; when it ends, or the film changes, Tick deals afresh.
 */
#include "apps/bingo/bingo.h"

#include <algorithm>

#include "apps/dictionary.h"
#include "apps/text.h"

namespace fz::apps {
Bingo::Bingo(Room& room) : room_(room) {
  deal(room);
}

// Every piece of game state is reset first, so a redeal from Tick starts clean; heard_ at -1 makes
// the first film tick only record the position.
void Bingo::deal(Room& room) {
  pool_.clear();
  byWord_.clear();
  spoken_.clear();
  cards_.clear();
  said_.clear();
  recent_.clear();
  winners_.clear();
  call_.Clear();
  again_.Clear();
  heard_ = -1;
  fromMovie_ = false;
  playing_.clear();

  std::vector<Line> lines;
  if (room.movie) {
    playing_ = room.movie->playing().key;
    lines = room.movie->Lines();
    double from = room.movie->Position().value_or(0);
    pool_ = bingo::subtitlePool(lines, from, IsWord);
    // The film is used only when at least 40 pool words remain after the current position; with
    // 39, the nouns are used and the call timer starts.
    fromMovie_ = pool_.size() >= bingo::kFewestFromMovie;
  }
  if (!fromMovie_) {
    pool_ = bingo::nounPool(room.Rand);
    call_.Set(kCallEvery, room.now());
  }
  for (size_t i = 0; i < pool_.size(); ++i)
    byWord_.push_back(uint32_t(i));
  // pool_ keeps its order, because noun calls follow it; byWord_ holds its indices sorted by word
  // so that poolIndex can binary-search. Example: pool_ {"tree", "apple"} gives byWord_ {1, 0}.
  std::sort(byWord_.begin(), byWord_.end(),
            [&](uint32_t a, uint32_t b) { return pool_[a] < pool_[b]; });
  if (fromMovie_) {
    // Only pool words can ever be called, so only they are kept of the lines.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.Start < b.Start; });
    for (const Line& line : lines) {
      bingo::forEachWord(line.Text, [&](std::string_view spoken) {
        // Spoken words go through the same Normal as the pool, so a pool word matches however it
        // was cased or punctuated in the line.
        int64_t found = poolIndex(Normal(spoken));
        if (found >= 0) spoken_.push_back({float(line.Start), uint32_t(found)});
      });
    }
    spoken_.shrink_to_fit();
  }
  // Viewers who arrive later get a card through Joined or a "card" message.
  for (const Viewer& viewer : room.Viewers())
    giveCard(room, viewer.id);
  room.Changed();
}

// With byWord_ {1, 0} over {"tree", "apple"}, "tree" stops at index 0 and matches, while "pear"
// stops at "tree", differs and gives -1.
int64_t Bingo::poolIndex(std::string_view word) const {
  auto at = std::lower_bound(byWord_.begin(), byWord_.end(), word,
                             [&](uint32_t i, std::string_view w) { return pool_[i] < w; });
  if (at == byWord_.end() || pool_[*at] != word) return -1;
  return *at;
}

void Bingo::giveCard(Room& room, int64_t id) {
  // A viewer who already holds a card keeps it, so repeated joins or "card" messages deal nothing
  // new.
  if (cards_.contains(id)) return;
  cards_.emplace(id, bingo::deal(pool_, room.Rand));
  room.Changed();
}

void Bingo::Joined(Room& room, const Viewer& viewer) {
  giveCard(room, viewer.id);
}

void Bingo::Message(Room& room, const Viewer& viewer, const Msg& msg) {
  if (msg.Kind() == "card") giveCard(room, viewer.id);
}

// upper_bound skips entries starting at or before heard_, which the previous tick took. With
// heard_ 100.0 and position 100.5, a line at 100.0 is skipped, 100.3 is taken and 100.6 waits for
// the next tick.
void Bingo::listen(double position, std::vector<std::string_view>& candidates) const {
  auto from = std::upper_bound(spoken_.begin(), spoken_.end(), heard_,
                               [](double at, const Spoken& s) { return at < double(s.start); });
  for (auto it = from; it != spoken_.end() && double(it->start) <= position; ++it)
    candidates.push_back(pool_[it->word]);
}

void Bingo::Tick(Room& room, TimePoint now) {
  if (again_.Done(now)) {
    deal(room);
    room.All(Json{{"kind", "deal"}});
    return;
  }
  if (room.movie && room.movie->playing().key != playing_) {
    deal(room);
    room.All(Json{{"kind", "deal"}});
    return;
  }
  std::vector<std::string_view> candidates;
  if (fromMovie_) {
    std::optional<double> position = room.movie->Position();
    if (!position) return;
    // The first tick after a deal, a rewind, or a forward jump of more than 10 s only resyncs
    // heard_. From 50 to 65, nothing is marked, so skipping ahead calls none of the skipped words.
    if (heard_ < 0 || *position < heard_ || *position > heard_ + kLongestStep) {
      heard_ = *position;
      return;
    }
    listen(*position, candidates);
    heard_ = *position;
  } else {
    // The room is marked changed only after a call or when the countdown to new cards
    // starts, never on the ticks in between: those stay cheap and send nothing.
    if (call_.Done(now)) {
      call_.Set(kCallEvery, now);
      // Only the first word not yet said is called, in the pool's shuffled order; once every word
      // is said, nothing is added.
      for (const std::string& word : pool_) {
        if (!said_.contains(word)) {
          candidates.push_back(word);
          break;
        }
      }
      room.Changed();
    }
    // The Running check keeps the countdown from restarting on each tick after the last call.
    if (said_.size() >= pool_.size() && !again_.Running()) {
      call_.Clear();
      again_.Set(kAgainAfter, now);
      room.Changed();
    }
  }
  for (std::string_view word : candidates) {
    // Repeats within one tick are dropped because said_ already holds the first one.
    if (word.empty() || said_.contains(std::string(word)) || poolIndex(word) < 0) continue;
    said_.emplace(word);
    recent_.insert(recent_.begin(), std::string(word));
    if (recent_.size() > kRecent) recent_.resize(kRecent);
    room.Changed();
  }
  if (!candidates.empty()) checkWinners(room);
}

// The viewers are fetched once, only when some card first completes a line; a card whose owner is
// gone or nameless is announced as "Someone". Setting won makes each card win once.
void Bingo::checkWinners(Room& room) {
  std::vector<Viewer> viewers;
  bool looked = false;
  for (auto& [id, card] : cards_) {
    if (card.won || bingo::firstLine(card, said_) < 0) continue;
    if (!looked) viewers = room.Viewers(), looked = true;
    card.won = true;
    std::string name = "Someone";
    for (const Viewer& viewer : viewers)
      if (viewer.id == id && !viewer.name.empty()) name = viewer.name;
    winners_.push_back(name);
    room.All(Json{{"kind", "bingo"}, {"name", name}});
    room.Changed();
  }
  bool allWon = !cards_.empty() && std::all_of(cards_.begin(), cards_.end(),
                                               [](const auto& c) { return c.second.won; });
  if (allWon && !again_.Running()) {
    call_.Clear();
    again_.Set(kAgainAfter, room.now());
  }
}

Json Bingo::View(const Viewer& viewer) {
  TimePoint now = room_.now();
  Json view{{"movie", fromMovie_},
            {"recent", recent_},
            {"winners", winners_},
            {"next", call_.Left(now)},
            {"again", again_.Left(now)}};
  auto card = cards_.find(viewer.id);
  // A viewer without a card sees only the shared fields.
  if (card == cards_.end()) return view;
  Json marked = Json::array();
  for (int square = 0; square < bingo::kSquares; ++square)
    marked.push_back(bingo::marked(card->second, square, said_));
  view["card"] = card->second.words;
  view["marked"] = std::move(marked);
  view["won"] = card->second.won;
  return view;
}

std::unique_ptr<Activity> newBingo(Room& room) {
  return std::make_unique<Bingo>(room);
}

std::vector<Command> bingoCommands() {
  return {{"bingo", "card", {}}};
}

}  // namespace fz::apps
