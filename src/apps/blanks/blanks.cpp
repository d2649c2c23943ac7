/*
 * Runs Blanks as a cycle of three phases held in phase_: write, vote, results. When timer_ runs
 * out, Tick moves write to startVote, which turns answers_ into shuffled entries_ and a Vote owned
 * by their authors; vote moves to count, which scores authors; results starts the next round.
 * Message records answers and votes and may shorten the timer through hurryWhenAllDone.
 */
#include "apps/blanks/blanks.h"

#include "apps/blanks/prompts.h"
#include "apps/shuffle.h"

namespace fz::apps {

Blanks::Blanks(Room& room) : room_(room) {
  const auto& all = blanks::prompts();
  order_.assign(all.begin(), all.end());
  Shuffle(order_, room.Rand);
  round(room);
}

void Blanks::round(Room& room) {
  // The prompt at the front moves to the back, so the shuffled prompts repeat in the same order.
  prompt_ = std::string(order_.front());
  order_.push_back(order_.front());
  order_.pop_front();
  phase_ = "write";
  answers_.clear();
  entries_.clear();
  // Resetting vote_ makes View leave out entries and choice while writing.
  vote_.reset();
  timer_.Set(kWriteFor, room.now());
  room.Changed();
}

void Blanks::startVote(Room& room) {
  entries_.clear();
  for (const auto& [id, text] : answers_)
    entries_.push_back({text, players_.Name(id), id});
  Shuffle(entries_, room.Rand);
  vote_.emplace(int(entries_.size()));
  for (size_t i = 0; i < entries_.size(); ++i)
    vote_->Own(int(i), entries_[i].ID);
  phase_ = "vote";
  timer_.Set(kVoteFor, room.now());
  room.Changed();
}

void Blanks::count(Room& room) {
  std::vector<int> counts = vote_->Counts();
  // An author no longer among the players is not found, and the votes for their entry score
  // nothing.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (Player* author = players_.Get(entries_[i].ID)) author->Score += counts[i];
  phase_ = "results";
  timer_.Set(kResultsFor, room.now());
  room.Changed();
}

void Blanks::hurryWhenAllDone(Room& room) {
  if (players_.Len() == 0) return;
  for (int64_t id : players_.IDs()) {
    // Done means having answered while writing and having voted during the vote.
    bool done = phase_ == "write" ? answers_.contains(id) : vote_ && vote_->Voted(id);
    if (!done) return;
  }
  timer_.Hurry(kHurryTo, room.now());
}

void Blanks::Joined(Room&, const Viewer& viewer) {
  if (players_.Has(viewer.id)) players_.Add(viewer);
}

void Blanks::Left(Room& room, const Viewer& viewer) {
  if (!players_.Remove(viewer.id)) return;
  // An answer is dropped only while writing; once the vote begins, it is already an entry.
  if (phase_ == "write") answers_.erase(viewer.id);
  if (phase_ == "write" || phase_ == "vote") hurryWhenAllDone(room);
  room.Changed();
}

void Blanks::Message(Room& room, const Viewer& viewer, const Msg& msg) {
  // Nameless viewers cannot play; a named viewer joins players_ with their first message.
  if (viewer.name.empty()) return;
  players_.Add(viewer);
  std::string word = msg.Kind();
  if (word == "answer" && phase_ == "write") {
    std::string text = msg.Str("text", kMaxAnswer);
    if (text.empty()) return;
    answers_[viewer.id] = std::move(text);
  } else if (word == "vote" && phase_ == "vote" && vote_) {
    auto i = msg.Int("i", 0, int64_t(entries_.size()) - 1);
    if (!i || !vote_->Cast(viewer.id, int(*i))) return;
  } else {
    return;
  }
  hurryWhenAllDone(room);
  room.Changed();
}

void Blanks::Tick(Room& room, TimePoint now) {
  if (!timer_.Done(now)) return;
  if (phase_ == "write") {
    // Writing is extended by 30 s when nobody answered, or when only one answered while more than
    // one plays. With 3 players and 1 answer it waits; with 1 player and 1 answer it votes.
    if (answers_.empty() || (answers_.size() < 2 && players_.Len() > 1)) {
      timer_.Set(kWaitMore, now);
      room.Changed();
      return;
    }
    startVote(room);
  } else if (phase_ == "vote") {
    count(room);
  } else {
    round(room);
  }
}

Json Blanks::View(const Viewer& viewer) {
  auto mine = answers_.find(viewer.id);
  Json view{{"phase", phase_},
            {"prompt", prompt_},
            {"left", timer_.Left(room_.now())},
            {"mine", mine == answers_.end() ? "" : mine->second},
            {"answered", answers_.size()},
            {"board", toJson(players_.Board())},
            {"named", !viewer.name.empty()}};
  if (!vote_) return view;
  std::vector<int> counts = vote_->Counts();
  Json entries = Json::array();
  for (size_t i = 0; i < entries_.size(); ++i) {
    Json entry{{"text", entries_[i].Text}, {"yours", entries_[i].ID == viewer.id}};
    // Author names and vote counts stay hidden until the results.
    if (phase_ == "results") {
      if (!entries_[i].Name.empty()) entry["name"] = entries_[i].Name;
      entry["votes"] = counts[i];
    }
    entries.push_back(std::move(entry));
  }
  view["entries"] = std::move(entries);
  view["choice"] = vote_->Choice(viewer.id);
  return view;
}

std::unique_ptr<Activity> newBlanks(Room& room) {
  return std::make_unique<Blanks>(room);
}

std::vector<Command> blanksCommands() {
  return {{"blanks", "answer", {{"text", "str", 0, 0, Blanks::kMaxAnswer}}},
          {"blanks", "vote", {{"i", "int", 0, 10, 0}}}};
}

}  // namespace fz::apps
