// Documents on the stream: pages turned by the host, by guests and by the pace.
#include "app/app.h"
#include "media/kinds.h"

namespace fz {

namespace {

// Only pdf and text items with a known page count turn pages.
bool paged(const Item& item) {
  return (item.kind() == "pdf" || item.kind() == "text") && item.Pages > 0;
}

}  // namespace

void App::showPage(int64_t page) {
  if (state() != "doc" || !current_ || !paged(*current_)) return;
  // The page is clamped to 1..Pages, so 0 shows page 1 and 12 of 10 shows page 10.
  const int64_t shown = std::clamp<int64_t>(page, 1, current_->Pages);
  changeCurrent([shown](Item& item) { item.Page = shown; });
  // Guests are told the page only while the host runs; the page is saved either way.
  if (hostRunning()) host_->SetPage(shown);
  save();
}

void App::turnPage(int64_t step) {
  if (state() != "doc" || !current_) return;
  // An item without pages can only step forward, and any forward step finishes it.
  if (!paged(*current_) && step < 0) return;
  const int64_t target = current_->Page + step;
  // Stepping back from page 1 does nothing.
  if (target <= 0) return;
  if (paged(*current_) && target <= current_->Pages) {
    showPage(target);
    return;
  }
  log("Finished " + baseName(current_->Path) + ".");
  // Marked before stopping the player, once the step goes past the last page or the item has no
  // pages.
  docDone_ = true;
  player_.Stop();
}

void App::pacedTurn() {
  if (state() != "doc" || !current_ || !paged(*current_)) return;
  if (current_->Page < current_->Pages) {
    showPage(current_->Page + 1);
  } else if (hostRunning()) {
    host_->EndPace();
  }
}

void App::docPages(int64_t count) {
  if (state() != "doc" || !current_ || current_->kind() != "text") return;
  if (count == current_->Pages) return;
  changeCurrent([count](Item& item) {
    item.Pages = count;
    // The page is kept within 1..count: page 8 with a new count of 5 becomes 5.
    item.Page = std::max<int64_t>(1, std::min(item.Page, count));
  });
  save();
}

void App::docAt(const std::string& place) {
  if (state() != "doc" || !current_ || current_->kind() != "db" || current_->At == place) return;
  changeCurrent([&place](Item& item) { item.At = place; });
  save();
}

}  // namespace fz
