// Graffiti Reel: every graffiti picture of the party as a read-only slide deck, sent afresh
// whenever the wall adds a page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "apps/activity.h"
#include "apps/kind.h"
#include "apps/reel/reel.h"

namespace fz::apps {

class ReelViewer : public Base {
 public:
  // The room's reel, or a fresh one without a shelf when the room has none.
  explicit ReelViewer(Room& room);

  void Tick(Room& room, TimePoint now) override;
  void Message(Room&, const Viewer&, const Msg&) override {}
  // {"text": the deck}.
  Json View(const Viewer& viewer) override;

 private:
  std::shared_ptr<Reel> reel_;
  int64_t seen_ = 0;  // the reel's version last shown
  std::string deck_;  // the deck of version `deckOf_`, built once for every viewer
  int64_t deckOf_ = -1;
};

std::unique_ptr<Activity> newReelViewer(Room& room);

}  // namespace fz::apps
