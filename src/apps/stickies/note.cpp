/*
 * Converts sticky notes, and the notes of one item, to and from their kept JSON forms, and words a
 * note's place for the chat. Reading goes through number, whole and text. These turn a missing,
 * mistyped or NaN value into the low bound or an empty text, and clamp the rest, so a stored file
 * with odd values still loads. stuckFrom feeds each entry through stickyFrom and drops the ones
 * that cannot be notes and any repeated ids.
 */
#include "apps/stickies/note.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "apps/msg.h"

namespace fz::apps {
namespace {

constexpr size_t kMaxText = 280;
constexpr size_t kMaxName = 30;
constexpr size_t kMaxTitle = 200;
constexpr double kMaxAt = 864000;
constexpr int64_t kMaxPage = 100000;
constexpr int64_t kMaxId = int64_t{1} << 30;

// A missing key, a non-number or NaN gives lo, and anything else is clamped: "x": 1.7 reads as 1
// and "x": -3 as 0.
double number(const Json& json, const char* key, double lo, double hi) {
  auto found = json.find(key);
  if (found == json.end() || !found->is_number()) return lo;
  double value = found->get<double>();
  if (std::isnan(value)) return lo;
  return std::clamp(value, lo, hi);
}

// Clamps first, then floors: "id": 3.9 gives 3, and a missing id gives 0, which stickyFrom then
// refuses.
int64_t whole(const Json& json, const char* key, int64_t lo, int64_t hi) {
  return int64_t(std::floor(number(json, key, double(lo), double(hi))));
}

std::string text(const Json& json, const char* key, size_t max) {
  auto found = json.find(key);
  if (found == json.end() || !found->is_string()) return "";
  return cut(found->get_ref<const std::string&>(), max);
}

}  // namespace

Json toJson(const Sticky& note) {
  Json json{{"id", note.ID},   {"by", note.By}, {"text", note.Text},
            {"c", note.Color}, {"x", note.X},   {"y", note.Y}};
  // Leaving zeros out is undone on reading, since stickyFrom reads a missing "at" or "page" as 0.
  if (note.At != 0) json["at"] = note.At;
  if (note.Page != 0) json["page"] = note.Page;
  json["when"] = note.When;
  return json;
}

Json toJson(const Stuck& stuck) {
  Json notes = Json::array();
  for (const Sticky& note : stuck.Notes)
    notes.push_back(toJson(note));
  return Json{{"title", stuck.Title},
              {"next", stuck.Next},
              {"notes", std::move(notes)},
              {"last", stuck.Last}};
}

std::optional<Sticky> stickyFrom(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  Sticky note;
  note.ID = whole(json, "id", 0, kMaxId);
  note.By = text(json, "by", kMaxName);
  if (note.ID <= 0 || note.By.empty()) return std::nullopt;
  note.Text = text(json, "text", kMaxText);
  note.Color = whole(json, "c", 0, 5);
  note.X = number(json, "x", 0, 1);
  note.Y = number(json, "y", 0, 1);
  note.At = toTenth(number(json, "at", 0, kMaxAt));
  note.Page = whole(json, "page", 0, kMaxPage);
  note.When = whole(json, "when", 0, int64_t(1) << 40);
  return note;
}

std::optional<Stuck> stuckFrom(const Json& json, size_t maxNotes) {
  if (!json.is_object()) return std::nullopt;
  Stuck stuck;
  stuck.Title = text(json, "title", kMaxTitle);
  stuck.Next = whole(json, "next", 0, kMaxId);
  stuck.Last = whole(json, "last", 0, int64_t(1) << 40);
  if (auto notes = json.find("notes"); notes != json.end() && notes->is_array()) {
    for (const Json& kept : *notes) {
      // The cap counts notes kept, not entries read, so skipped entries do not use it up.
      if (stuck.Notes.size() == maxNotes) break;
      std::optional<Sticky> note = stickyFrom(kept);
      if (!note) continue;
      // The first note with an id wins; later entries with the same id are dropped.
      bool taken = std::any_of(stuck.Notes.begin(), stuck.Notes.end(),
                               [&](const Sticky& other) { return other.ID == note->ID; });
      if (taken) continue;
      // Next is raised to the largest kept id, so a new note numbered ++Next cannot reuse an id
      // even when the stored "next" was lower or missing.
      stuck.Next = std::max(stuck.Next, note->ID);
      stuck.Notes.push_back(std::move(*note));
    }
  }
  return stuck;
}

std::string notePlace(const Sticky& note) {
  if (note.Page > 0) return fmt::format("on page {}", note.Page);
  // Tenths are dropped here: At 4000.2 gives total 4000, h 1, m 6, s 40, "at 1:06:40"; At 245
  // gives "at 4:05".
  auto total = int64_t(note.At);
  int64_t h = total / 3600, m = total / 60 % 60, s = total % 60;
  if (h == 0) return fmt::format("at {}:{:02}", m, s);
  return fmt::format("at {}:{:02}:{:02}", h, m, s);
}

double toTenth(double seconds) {
  // The small nudge keeps a tenth that binary fractions miss (8.2 is 81.999…/10) a tenth.
  return std::floor(seconds * 10 + 1e-6) / 10;
}

}  // namespace fz::apps
