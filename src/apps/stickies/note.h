// One sticky note and the notes of one item, with their kept JSON forms and the place a note
// is announced at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace fz::apps {

// `Sticky`: one note on an item, owned by the chat name that stuck it.
struct Sticky {
  int64_t ID = 0;  // number within its item, from 1
  std::string By;  // the author's chat name
  std::string Text;
  int64_t Color = 0;  // 0..5, the page's palette
  double X = 0;       // 0..1 of the frame
  double Y = 0;
  double At = 0;     // seconds into a timed item, to a tenth; 0 for paged items
  int64_t Page = 0;  // page of a paged item; 0 for timed items
  int64_t When = 0;  // seconds since 1970 when it was stuck
};

// `stuck`: the notes of one item.
struct Stuck {
  std::string Title;  // the item's title when last written
  int64_t Next = 0;   // the last note number given
  std::vector<Sticky> Notes;
  int64_t Last = 0;  // seconds since 1970 of the last change
};

// {"id", "by", "text", "c", "x", "y", "at" and "page" (each left out when 0), "when"}.
Json toJson(const Sticky& note);
// {"title", "next", "notes", "last"}.
Json toJson(const Stuck& stuck);
// A kept note, or nothing when it cannot be one: a note needs a positive id and an author.
// Numbers are taken back into their bounds and texts cut to theirs.
std::optional<Sticky> stickyFrom(const Json& json);
// A kept item: the notes that read, at most `maxNotes`; nothing for a value that is no object.
std::optional<Stuck> stuckFrom(const Json& json, size_t maxNotes);

// The place of a note in the chat: "on page 3", "at 4:05" or "at 1:06:40".
std::string notePlace(const Sticky& note);
// A playback position cut down to a tenth of a second: 4000.27 gives 4000.2 and 8.2 stays.
double toTenth(double seconds);

}  // namespace fz::apps
