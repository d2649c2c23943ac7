// What activities reach of the host's state, and where their kept state lives.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/picture.h"

namespace fz::apps {

// The host's state. Called under a session's lock; must not call back into a session.
class Movie {
 public:
  virtual ~Movie() = default;

  struct Frame {
    std::string png;
    Picture picture;
    std::string error;  // empty on success
  };
  struct Kept {
    Picture picture;
    std::string error;  // empty on success
  };

  // Grabs the current video frame.
  virtual Frame frame() = 0;
  // Stores bytes in the picture store and describes them.
  virtual Kept keep(const std::string& bytes, const std::string& mediaType) = 0;
  // The cues of the playing item's default subtitle track (else its first); may be empty.
  virtual std::vector<Line> Lines() = 0;
  virtual Playing playing() = 0;
  // The playback position now; nothing when no clock runs.
  virtual std::optional<double> Position() = 0;
  // Posts a system line in the chat; with `page` above 0 and a paged document of at least that
  // many pages showing, the line links to that page.
  virtual void Say(const std::string& text, int64_t page) = 0;
};

// The party file's store of kept states, by kind name (and "reel"). Refuses other names and
// values over kMaxKeptBytes. Called on the activity side; must not call back into a session.
class Shelf {
 public:
  static constexpr size_t kMaxKeptBytes = size_t{64} << 20;

  virtual ~Shelf() = default;
  // The bytes kept under `name`, or nothing.
  virtual std::optional<std::string> Load(const std::string& name) = 0;
  // An error text, empty on success.
  virtual std::string Save(const std::string& name, const std::string& bytes) = 0;
};

}  // namespace fz::apps
