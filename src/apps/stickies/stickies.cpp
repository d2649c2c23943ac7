/*
 * Keeps the sticky notes of every item the room has shown, keyed by item, and serves the notes of
 * the item now playing. Tick follows the room's movie into now_. Message sends add to add(), and
 * sends move, color and remove through own(), which finds only the sender's own note of the
 * current item; every accepted change stamps the item's Last and calls room.Changed(). oldest()
 * picks the item changed longest ago but never the playing one, and the item cap in add and Load
 * and the byte limit in Save all drop items through it. Save and Load carry things_ across
 * sessions.
 */
#include "apps/stickies/stickies.h"

#include <fmt/format.h>

#include <chrono>

namespace fz::apps {

Stickies::Stickies(Room& room, size_t keepLimit) : keepLimit_(keepLimit) {
  // Starting from what is already playing means a first Tick on the same item reports no change.
  if (room.movie) now_ = room.movie->playing();
}

void Stickies::Tick(Room& room, TimePoint) {
  Playing playing = room.movie ? room.movie->playing() : Playing{};
  // Only the key, title and paged flag count; when none differ, nothing is reported.
  if (playing.key == now_.key && playing.title == now_.title && playing.paged == now_.paged) return;
  now_ = std::move(playing);
  room.Changed();
}

void Stickies::Message(Room& room, const Viewer& viewer, const Msg& msg) {
  std::string word = msg.Kind();
  if (word == "add") return add(room, viewer, msg);
  if (word != "move" && word != "color" && word != "remove") return;
  Sticky* note = own(viewer, msg);
  if (!note) return;
  Stuck& stuck = things_[now_.key];
  if (word == "move") {
    std::optional<double> x = msg.Num("x", 0, 1), y = msg.Num("y", 0, 1);
    if (!x || !y) return;
    note->X = *x;
    note->Y = *y;
  } else if (word == "color") {
    std::optional<int64_t> c = msg.Int("c", 0, 5);
    if (!c) return;
    note->Color = *c;
  } else {
    // The line and the page are taken before the erase, because note points into stuck.Notes and
    // the erase invalidates it.
    std::string line = viewer.name + " took a note off " + notePlace(*note);
    int64_t page = note->Page;
    std::erase_if(stuck.Notes, [&](const Sticky& n) { return n.ID == note->ID; });
    say(room, line, page);
  }
  // Reached by move, color and remove alike; a refused message has already returned and leaves
  // Last untouched.
  stuck.Last = secondsNow();
  room.Changed();
}

void Stickies::add(Room& room, const Viewer& viewer, const Msg& msg) {
  // Without a chat name the note would have no owner, and without a key there is no item to pin it
  // to.
  if (viewer.name.empty() || now_.key.empty()) return;
  std::string text = msg.Str("text", kMaxText);
  std::optional<int64_t> c = msg.Int("c", 0, 5);
  std::optional<double> x = msg.Num("x", 0, 1), y = msg.Num("y", 0, 1);
  if (text.empty() || !c || !x || !y) return;
  Sticky note{0, viewer.name, text, *c, *x, *y};
  // A paged item needs "page" and a timed one "at", and the other field is ignored, so at most one
  // of Page and At is non-zero.
  if (now_.paged) {
    std::optional<int64_t> page = msg.Int("page", 1, kMaxPage);
    if (!page) return;
    note.Page = *page;
  } else {
    std::optional<double> at = msg.Num("at", 0, kMaxAt);
    if (!at) return;
    note.At = toTenth(*at);
  }
  auto found = things_.find(now_.key);
  if (found == things_.end()) {
    found = things_.emplace(now_.key, Stuck{}).first;
    // dropOldest never picks now_.key, so the item just made survives, and found stays valid
    // because erasing other map entries leaves it alone.
    while (things_.size() > kMaxItems && dropOldest()) {
    }
  }
  Stuck& stuck = found->second;
  // A full item refuses the note without a reply.
  if (stuck.Notes.size() >= kMaxNotes) return;
  // Next only grows and is never lowered on removal, so ids stay unique: after notes 1, 2 and 3
  // and the removal of 3, the next note is 4.
  note.ID = ++stuck.Next;
  note.When = secondsNow();
  stuck.Title = now_.title;
  stuck.Last = note.When;
  stuck.Notes.push_back(note);
  std::string said = note.Text;
  // With kSaidText 80, a text that cutting to 80 would change is cut to 79 and given an ellipsis.
  if (cut(said, kSaidText) != said) said = cut(said, kSaidText - 1) + "…";
  say(room, fmt::format("{} left a note {}: “{}”", viewer.name, notePlace(note), said), note.Page);
  room.Changed();
}

Sticky* Stickies::own(const Viewer& viewer, const Msg& msg) {
  std::optional<int64_t> sid = msg.Int("sid", 1, kMaxSid);
  auto found = things_.find(now_.key);
  // The sid, the chat name, the current item and its entry must all exist; a note by another name
  // is not found, so others cannot move, recolour or remove it.
  if (!sid || viewer.name.empty() || now_.key.empty() || found == things_.end()) return nullptr;
  for (Sticky& note : found->second.Notes)
    if (note.ID == *sid && note.By == viewer.name) return &note;
  return nullptr;
}

std::map<std::string, Stuck>::iterator Stickies::oldest() {
  auto found = things_.end();
  for (auto it = things_.begin(); it != things_.end(); ++it) {
    if (it->first == now_.key) continue;
    // The strict less-than keeps the first of equal Last values in key order.
    if (found == things_.end() || it->second.Last < found->second.Last) found = it;
  }
  return found;
}

bool Stickies::dropOldest() {
  auto oldest = this->oldest();
  if (oldest == things_.end()) return false;
  things_.erase(oldest);
  return true;
}

void Stickies::say(Room& room, const std::string& text, int64_t page) {
  if (room.movie) room.movie->Say(text, page);
}

int64_t Stickies::secondsNow() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

Json Stickies::View(const Viewer&) {
  Json notes = Json::array();
  if (auto found = things_.find(now_.key); !now_.key.empty() && found != things_.end())
    for (const Sticky& note : found->second.Notes)
      notes.push_back(toJson(note));
  return Json{{"on", !now_.key.empty()},
              {"key", now_.key},
              {"title", now_.title},
              {"paged", now_.paged},
              {"notes", std::move(notes)}};
}

Json Stickies::Save() {
  // Each item's encoded size, plus its key and separators, against the limit of the store.
  std::map<std::string, Json> encoded;
  // The 2 counts the object's braces; each item adds its dump, its key, two quotes, a colon and a
  // comma.
  size_t total = 2;
  for (const auto& [key, stuck] : things_) {
    Json item = toJson(stuck);
    total += item.dump().size() + key.size() + 4;
    encoded.emplace(key, std::move(item));
  }
  // Example: a keepLimit of 100 with items of 60 and 50 bytes gives 112, so the item changed
  // longest ago goes, unless it is the playing one. When only the playing item is left, the loop
  // stops even above the limit.
  while (total > keepLimit_) {
    auto oldest = this->oldest();
    if (oldest == things_.end()) break;
    total -= encoded[oldest->first].dump().size() + oldest->first.size() + 4;
    encoded.erase(oldest->first);
    things_.erase(oldest);
  }
  Json all = Json::object();
  for (auto& [key, item] : encoded)
    all[key] = std::move(item);
  return all;
}

std::string Stickies::Load(const std::string& bytes) {
  // Parsing without exceptions marks bad input as discarded instead of throwing.
  Json kept = Json::parse(bytes, nullptr, false);
  if (kept.is_discarded()) return "not json";
  // A null document returns before the clear, so the notes in memory stay as they are.
  if (kept.is_null()) return "";
  if (!kept.is_object()) return "not stickies";
  things_.clear();
  for (const auto& [key, value] : kept.items()) {
    if (key.empty() || value.is_null()) continue;
    std::optional<Stuck> stuck = stuckFrom(value, kMaxNotes);
    if (!stuck) continue;
    things_.emplace(key, std::move(*stuck));
  }
  // Applied after reading, so a file with more than kMaxItems items keeps those changed most
  // recently, plus the playing one.
  while (things_.size() > kMaxItems && dropOldest()) {
  }
  return "";
}

std::unique_ptr<Activity> newStickies(Room& room) {
  return std::make_unique<Stickies>(room);
}

std::vector<Command> stickiesCommands() {
  // Each command lists its fields with a type and bounds that match the checks in Message and add.
  constexpr double sid = double(Stickies::kMaxSid);
  return {
      {"stickies",
       "add",
       {{"text", "str", 0, 0, Stickies::kMaxText},
        {"c", "int", 0, 5, 0},
        {"x", "num", 0, 1, 0},
        {"y", "num", 0, 1, 0},
        {"at", "num", 0, Stickies::kMaxAt, 0},
        {"page", "int", 1, double(Stickies::kMaxPage), 0}}},
      {"stickies",
       "move",
       {{"sid", "int", 1, sid, 0}, {"x", "num", 0, 1, 0}, {"y", "num", 0, 1, 0}}},
      {"stickies", "color", {{"sid", "int", 1, sid, 0}, {"c", "int", 0, 5, 0}}},
      {"stickies", "remove", {{"sid", "int", 1, sid, 0}}},
  };
}

}  // namespace fz::apps
