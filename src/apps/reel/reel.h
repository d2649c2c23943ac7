// The party's graffiti reel: every picture the graffiti wall took, oldest first, at most 500,
// kept on the shelf under "reel". Shared by every session (graffiti adds, viewers read), so it
// guards itself.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apps/movie.h"
#include "util/json.h"
#include "util/logger.h"

namespace fz::apps {

// One picture of the reel.
struct ReelPage {
  Picture picture;              // "ref", "w", "h", "at", "title"
  std::string when;             // when it was taken, RFC 3339
  std::vector<std::string> by;  // who drew it
};

// The picture's members with "when" and "by" in one object.
Json toJson(const ReelPage& page);
// Nothing when a member has the wrong type.
std::optional<ReelPage> reelPageFrom(const Json& json);

class Reel {
 public:
  static constexpr size_t kMaxPages = 500;

  // Appends; past kMaxPages only the newest stay. Saves every page on the shelf, when there is
  // one; a failed save is logged and the pages stay to be saved with the next.
  void Add(ReelPage page);
  // Grows by one with every page added; not kept.
  int64_t Version() const;
  // The picture references of all pages, oldest first.
  std::vector<std::string> Refs() const;
  std::vector<ReelPage> Pages() const;
  // The reel as a slide deck: a title slide, then a slide per page, oldest first, with who drew
  // it and when, in the host's time zone.
  std::string Deck() const;

 private:
  friend std::shared_ptr<Reel> NewReel(std::shared_ptr<Shelf> shelf, Logger log);

  mutable std::mutex mu_;  // guards everything below; the save happens under it
  std::shared_ptr<Shelf> shelf_;
  Logger log_;
  std::vector<ReelPage> pages_;
  int64_t version_ = 0;
};

// The reel kept on the shelf (pages up to the first that fails to decode), or an empty one;
// `shelf` may be null, and so may `log`.
std::shared_ptr<Reel> NewReel(std::shared_ptr<Shelf> shelf, Logger log = {});

// "Mar 7, 9:05 PM": an RFC 3339 time in the host's time zone; empty when it does not read.
std::string reelTime(const std::string& rfc3339);

}  // namespace fz::apps
