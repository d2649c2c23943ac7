#include "apps/reel/viewer.h"

namespace fz::apps {

ReelViewer::ReelViewer(Room& room) : reel_(room.reel ? room.reel : NewReel(nullptr)) {
  seen_ = reel_->Version();
}

void ReelViewer::Tick(Room& room, TimePoint) {
  int64_t version = reel_->Version();
  if (version == seen_) return;
  seen_ = version;
  room.Changed();
}

Json ReelViewer::View(const Viewer&) {
  // The deck is the same for everyone: built once per version, not once per viewer.
  if (deckOf_ != seen_) {
    deck_ = reel_->Deck();
    deckOf_ = seen_;
  }
  return Json{{"text", deck_}};
}

std::unique_ptr<Activity> newReelViewer(Room& room) {
  return std::make_unique<ReelViewer>(room);
}

}  // namespace fz::apps
