/*
 * Converts a queue entry to and from JSON and answers two questions about it. Writing leaves out
 * every member still at its default and never writes id, Missing or dl. Reading goes through
 * decodeItem, which tries every member, skips one of the wrong type and reports the first problem.
 * from_json builds on it but starts from a default entry and throws on that problem. isDocument
 * and playableNow judge an entry from its saved members plus its live download.
 */
#include "app/item.h"

#include "app/download.h"

namespace fz {

bool Item::isDocument() const {
  // Compares the raw Kind, so an empty one (a video) is never a document.
  return Kind == "pdf" || Kind == "db" || Kind == "text";
}

bool Item::playableNow() const {
  if (Missing) return false;
  // A linked entry needs a finished download or one that is ready enough to start.
  if (!URL.empty() && !Got && !(dl && dl->ready)) return false;
  // "didn't play" is the one note that still allows a retry.
  return Note.empty() || Note == "didn't play";
}

void to_json(Json& j, const Item& item) {
  j = Json::object();
  j["path"] = item.Path;
  if (!item.Kind.empty()) j["kind"] = item.Kind;
  if (item.Duration != 0) j["duration"] = item.Duration;
  if (!item.Note.empty()) j["note"] = item.Note;
  if (item.Pages != 0) j["pages"] = item.Pages;
  if (item.Page != 0) j["page"] = item.Page;
  if (item.Size != 0) j["size"] = item.Size;
  if (!item.At.empty()) j["at"] = item.At;
  if (item.Paused != 0) j["paused"] = item.Paused;
  // A present but empty list is written, which keeps "looked, found none" apart from "not looked
  // yet".
  if (item.Subtitles) j["subtitles"] = *item.Subtitles;
  if (item.Subs) j["subs"] = *item.Subs;
  if (item.Audio) j["audio"] = *item.Audio;
  if (item.Sound != 0) j["sound"] = item.Sound;
  if (!item.URL.empty()) j["url"] = item.URL;
  if (item.Got) j["got"] = true;
  if (item.Cleared) j["cleared"] = true;
}

namespace {

// Reads one member when present; a value of the wrong type leaves the field as it was
// and keeps the first error.
template <class T>
void take(const Json& j, const char* key, T& field, std::string& error) {
  auto it = j.find(key);
  // A null value counts as absent and leaves the field as it was.
  if (it == j.end() || it->is_null()) return;
  try {
    // Read into a local first, so a failed conversion never half-changes the field.
    T value = it->get<T>();
    field = std::move(value);
  } catch (const Json::exception& e) {
    if (error.empty()) error = std::string(key) + ": " + e.what();
  }
}

template <class T>
void take(const Json& j, const char* key, std::optional<T>& field, std::string& error) {
  auto it = j.find(key);
  if (it == j.end()) return;
  // Unlike the plain overload, an explicit null clears the optional.
  if (it->is_null()) {
    field.reset();
    return;
  }
  T value{};
  std::string before = error;
  take(j, key, value, error);
  if (error == before) field = std::move(value);
}

}  // namespace

std::string decodeItem(const Json& j, Item& item) {
  // Nothing is touched when the entry is not an object; otherwise members missing from the JSON
  // keep their current values.
  if (!j.is_object()) return "a queue entry must be an object";
  std::string error;
  take(j, "path", item.Path, error);
  take(j, "kind", item.Kind, error);
  take(j, "duration", item.Duration, error);
  take(j, "note", item.Note, error);
  take(j, "pages", item.Pages, error);
  take(j, "page", item.Page, error);
  take(j, "size", item.Size, error);
  take(j, "at", item.At, error);
  take(j, "paused", item.Paused, error);
  take(j, "subtitles", item.Subtitles, error);
  take(j, "subs", item.Subs, error);
  take(j, "audio", item.Audio, error);
  take(j, "sound", item.Sound, error);
  take(j, "url", item.URL, error);
  take(j, "got", item.Got, error);
  take(j, "cleared", item.Cleared, error);
  return error;
}

void from_json(const Json& j, Item& item) {
  // Reset first, so members absent from the JSON end up at their defaults, not at leftovers.
  item = Item{};
  if (std::string error = decodeItem(j, item); !error.empty()) throw std::invalid_argument(error);
}

}  // namespace fz
