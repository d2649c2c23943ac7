// A stored picture as activities see it, and what the host is playing.
#pragma once

#include <cstdint>
#include <string>

#include "util/json.h"
#include "web/feed_types.h"

namespace fz::apps {

struct Picture {
  std::string Ref;  // the reference in the picture store
  int64_t W = 0;    // pixels
  int64_t H = 0;
  double At = 0;      // position in the playing item, seconds; 0 when unknown
  std::string Title;  // title of the item that was playing; may be empty
};

// {"ref", "w", "h", "at" (left out when 0), "title" (left out when empty)}.
Json toJson(const Picture& picture);

// What is playing: `key` (empty when nothing plays), `title`, `paged`.
using Playing = fz::Playing;

// One subtitle cue of the playing item.
struct Line {
  double Start = 0;
  double End = 0;
  std::string Text;
};

}  // namespace fz::apps
