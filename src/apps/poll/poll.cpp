/*
 * Runs one poll at a time for a room. `ask` opens it, `vote` keeps one ballot per viewer id, and
 * `close` or `Tick` ends it. `View` and `Save` read tallies through `counts`, which prefers counts
 * reloaded by `Load` over live ballots. `ask` clears those reloaded counts, so a new poll tallies
 * its own votes.
 */
#include "apps/poll/poll.h"

#include <cmath>

namespace fz::apps {
namespace {

// Reloaded counts above this are refused as not a poll.
constexpr int64_t kMaxKeptCount = int64_t{1} << 40;

// A kept text: text within its limit, not empty after trimming.
bool keptText(const Json& value, size_t max) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  // Text that `cut` would change, or that comes out empty, is refused rather than shortened.
  std::string cleaned = cut(text, max);
  return !cleaned.empty() && cleaned == text;
}

}  // namespace

Poll::Poll(Room& room) : room_(room) {}

void Poll::Message(Room& room, const Viewer& viewer, const Msg& msg) {
  std::string word = msg.Kind();
  if (word == "ask") {
    ask(room, viewer, msg);
  } else if (word == "vote") {
    vote(room, viewer, msg);
  } else if (word == "close") {
    close(room, viewer);
  }
}

void Poll::ask(Room& room, const Viewer& viewer, const Msg& msg) {
  // A new question waits until the open poll closes, and a guest without a chat name cannot ask.
  if (open_ || viewer.name.empty()) return;
  std::string question = msg.Str("question", kMaxQuestion);
  std::vector<std::string> options;
  for (std::string& option : msg.Strs("options", kMaxOption)) {
    // Blank options are skipped before the cap, so seven entries with one blank still give six
    // options.
    if (option.empty()) continue;
    options.push_back(std::move(option));
    if (options.size() == kMaxOptions) break;
  }
  // With no question or fewer than two usable options, the previous poll stays as it was.
  if (question.empty() || options.size() < kMinOptions) return;
  question_ = std::move(question);
  options_ = std::move(options);
  asker_ = viewer.id;
  askerName_ = viewer.name;
  // Both tallies are cleared, so `counts` reads only this poll's ballots.
  ballots_.clear();
  keptCounts_.clear();
  open_ = true;
  closes_ = room.now() + kOpenFor;
  room.Changed();
}

void Poll::vote(Room& room, const Viewer& viewer, const Msg& msg) {
  if (!open_) return;
  // The index must fall within this poll's options: with three options only 0 to 2 is accepted,
  // and `Int` returns nothing otherwise.
  auto choice = msg.Int("i", 0, static_cast<int64_t>(options_.size()) - 1);
  if (!choice) return;
  // A later vote by the same viewer replaces their earlier one. Unlike asking, voting needs no
  // name.
  ballots_[viewer.id] = static_cast<size_t>(*choice);
  room.Changed();
}

void Poll::close(Room& room, const Viewer& viewer) {
  // Only the asker can close early. A reloaded poll has `asker_` 0 and is already closed.
  if (!open_ || viewer.id != asker_) return;
  open_ = false;
  room.Changed();
}

void Poll::Tick(Room& room, TimePoint now) {
  // The poll closes on the first tick at or after its deadline.
  if (open_ && now >= closes_) {
    open_ = false;
    room.Changed();
  }
}

std::vector<int64_t> Poll::counts() const {
  if (!keptCounts_.empty()) return keptCounts_;
  // Three options with ballots on 0, 2 and 2 give [1, 0, 2].
  std::vector<int64_t> counts(options_.size(), 0);
  for (const auto& [voter, choice] : ballots_)
    ++counts[choice];
  return counts;
}

Json Poll::View(const Viewer& viewer) {
  Json view{{"canAsk", !open_ && !viewer.name.empty()}};
  if (question_.empty()) return view;
  int64_t left = 0;
  if (open_) {
    auto remaining = std::chrono::duration<double>(closes_ - room_.now()).count();
    // The time left is rounded up and floored at 0: 12.3 seconds shows as 13, and a deadline that
    // passed before `Tick` ran shows as 0.
    left = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(remaining)));
  }
  auto ballot = ballots_.find(viewer.id);
  // `choice` is -1 when the viewer has no ballot. Because of the `asker_ != 0` test, nobody sees a
  // reloaded poll as theirs.
  view["poll"] =
      Json{{"question", question_},
           {"options", options_},
           {"counts", counts()},
           {"by", askerName_},
           {"open", open_},
           {"left", left},
           {"choice", ballot == ballots_.end() ? -1 : static_cast<int64_t>(ballot->second)},
           {"mine", asker_ != 0 && viewer.id == asker_}};
  return view;
}

Json Poll::Save() {
  if (question_.empty()) return nullptr;
  // Ballots are saved only as counts, so who voted is not kept.
  return Json{
      {"question", question_}, {"options", options_}, {"by", askerName_}, {"counts", counts()}};
}

std::string Poll::Load(const std::string& bytes) {
  // Parsing does not throw; malformed input becomes a discarded value.
  Json kept = Json::parse(bytes, nullptr, false);
  if (kept.is_discarded()) return "not json";
  // A null file, which `Save` writes before any question, loads without error and leaves the poll
  // untouched.
  if (kept.is_null()) return "";
  if (!kept.is_object()) return "not a poll";
  auto member = [&](const char* name) -> const Json& {
    // Missing members read as this shared null, so an absent `"by"` passes as no name.
    static const Json absent;
    auto found = kept.find(name);
    return found == kept.end() ? absent : *found;
  };
  const Json& question = member("question");
  const Json& options = member("options");
  const Json& by = member("by");
  const Json& counts = member("counts");
  if (!keptText(question, kMaxQuestion) || !options.is_array() || !counts.is_array() ||
      !(by.is_string() || by.is_null()))
    return "not a poll";
  // There must be two to six options and exactly one count for each.
  if (options.size() < kMinOptions || options.size() > kMaxOptions ||
      counts.size() != options.size())
    return "not a poll";
  std::vector<std::string> texts;
  for (const Json& option : options) {
    if (!keptText(option, kMaxOption)) return "not a poll";
    texts.push_back(option.get<std::string>());
  }
  std::vector<int64_t> numbers;
  for (const Json& count : counts) {
    if (!count.is_number_integer() || count.get<int64_t>() < 0 ||
        count.get<int64_t>() > kMaxKeptCount)
      return "not a poll";
    numbers.push_back(count.get<int64_t>());
  }
  question_ = question.get<std::string>();
  options_ = std::move(texts);
  // The reloaded poll has no asker id and stays closed, so it can be neither voted on nor closed.
  // It shows its kept counts until the next `ask`.
  askerName_ = by.is_string() ? cut(by.get<std::string>(), 30) : "";
  asker_ = 0;
  ballots_.clear();
  keptCounts_ = std::move(numbers);
  open_ = false;
  return "";
}

std::unique_ptr<Activity> newPoll(Room& room) {
  return std::make_unique<Poll>(room);
}

// The vote range allows the most options any poll can have; `vote` narrows it to the open poll's
// own count.
std::vector<Command> pollCommands() {
  return {
      {"poll",
       "ask",
       {{"question", "str", 0, 0, Poll::kMaxQuestion},
        {"options", "strs", 0, 0, Poll::kMaxOption}}},
      {"poll", "vote", {{"i", "int", 0, Poll::kMaxOptions - 1, 0}}},
      {"poll", "close", {}},
  };
}

}  // namespace fz::apps
