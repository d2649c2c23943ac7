// Editing the play queue: moving, removing, clearing the played part, undo and redo.
#include <algorithm>

#include "app/app.h"
#include "media/format.h"
#include "media/kinds.h"

namespace fz {

// Only items whose id is 0 get a new id, using the pre-incremented lastId_, so existing ids are
// kept and 0 is never handed out.
void App::number(std::vector<Item>& items) {
  for (Item& item : items)
    if (item.id == 0) item.id = ++lastId_;
}

// Keeps the playhead on the same entry across an edit. It notes the id at Position, runs the edit,
// numbers new items, clamps Position to the new length, and then moves Position to wherever the
// noted id landed. When the noted entry is the one being moved and the player is stopped, nothing
// is noted, so Position stays at its index.
void App::editQueue(const std::function<std::vector<Item>(std::vector<Item>)>& edit,
                    uint64_t moving) {
  std::vector<Item>& queue = cfg_.Queue;
  uint64_t noted = 0;
  if (inQueue(cfg_.Position)) {
    noted = queue[static_cast<size_t>(cfg_.Position)].id;
    if (noted == moving && !player_.Running()) noted = 0;
  }
  queue = edit(std::move(queue));
  number(queue);
  const int64_t length = static_cast<int64_t>(queue.size());
  // Clamp first: if the queue shrinks to 3 with Position 4, Position becomes 3 (one past the end)
  // unless the noted id is found below.
  cfg_.Position = std::min(cfg_.Position, length);
  if (noted != 0) {
    for (int64_t i = 0; i < length; ++i)
      if (queue[static_cast<size_t>(i)].id == noted) cfg_.Position = i;
  }
  if (inQueue(restoreSel_)) selected_ = restoreSel_;
  if (selected_ >= length) selected_ = -1;
  save();
}

void App::move(int64_t from, int64_t to) {
  if (!inQueue(from) || !inQueue(to) || from == to) return;
  const uint64_t moving = cfg_.Queue[static_cast<size_t>(from)].id;
  editQueue(
      [from, to](std::vector<Item> queue) {
        Item item = std::move(queue[static_cast<size_t>(from)]);
        queue.erase(queue.begin() + from);
        queue.insert(queue.begin() + to, std::move(item));
        return queue;
      },
      moving);
  // Set after editQueue, which may have cleared the selection.
  selected_ = to;
}

void App::remove() {
  if (!inQueue(selected_)) return;
  const int64_t old = selected_;
  // Taken before takeOut, because the edit changes Position and the queue.
  const bool onAir = player_.Running() && selected_ == cfg_.Position;
  takeOut("Remove", {cfg_.Queue[static_cast<size_t>(selected_)].id});
  if (cfg_.Queue.empty()) return;
  // Removing row 4 of 5 selects the new last row, 3.
  selected_ = std::min(old, static_cast<int64_t>(cfg_.Queue.size()) - 1);
  // Position was left at the removed entry's index, which now holds the next entry. The code jumps
  // there when that index is still in the queue, and otherwise stops the show.
  if (onAir) {
    restoreSel_ = selected_;
    if (inQueue(cfg_.Position)) {
      jumpTo_ = cfg_.Position;
    } else {
      stopRequest_ = true;
      playing_ = false;
    }
    player_.Stop();
  }
}

void App::clearPlayed() {
  // The entries before Position are the played ones; capped at the queue size.
  const int64_t n = std::min(static_cast<int64_t>(cfg_.Queue.size()), cfg_.Position);
  if (n <= 0) return;
  Entries entries;
  for (int64_t i = 0; i < n; ++i)
    entries.insert(cfg_.Queue[static_cast<size_t>(i)].id);
  takeOut("Clear Played Files", entries);
  log("Cleared " + std::to_string(n) + " played from the list");
}

// Records a single undo step holding each removed item, its index and whether it sat before
// Position, then cuts the items. forget drops any older undo or redo first, so only this step
// remains.
void App::takeOut(const std::string& name, const Entries& entries) {
  if (entries.empty()) return;
  UndoStep step{name, {}};
  for (size_t i = 0; i < cfg_.Queue.size(); ++i) {
    Item& item = cfg_.Queue[i];
    if (!entries.count(item.id)) continue;
    const int64_t at = static_cast<int64_t>(i);
    step.rows.push_back(UndoRow{item, at, at < cfg_.Position});
    // A download in progress ends with the entry; undoing starts it again.
    item.dl.reset();
    step.rows.back().item.dl.reset();
  }
  forget();
  undo_ = std::move(step);
  cut(entries);
  setMenu();
}

void App::cut(const Entries& entries) {
  editQueue(
      [&entries](std::vector<Item> queue) {
        std::erase_if(queue, [&](const Item& item) { return entries.count(item.id) > 0; });
        return queue;
      },
      0);
  selected_ = -1;
  // An emptied queue also drops any pending seek and jump, then stops.
  if (cfg_.Queue.empty()) {
    seekTo_.reset();
    jumpTo_ = -1;
    stop();
  }
}

void App::forget() {
  if (!undo_ && !redo_) return;
  undo_.reset();
  redo_.reset();
  setMenu();
}

void App::undoRemove() {
  // Rows were recorded in ascending index order, so reinserting them in that order restores each
  // one. For example, removing b and d from [a,b,c,d,e] leaves [a,c,e]. Inserting b at 1 then
  // gives [a,b,c,e], and inserting d at 3 gives [a,b,c,d,e]. An index past the end goes to the
  // end.
  if (!undo_ || locked_) return;
  redo_ = std::move(undo_);
  undo_.reset();
  const UndoStep& step = *redo_;
  const int64_t position = cfg_.Position;
  const int64_t length = static_cast<int64_t>(cfg_.Queue.size());
  editQueue(
      [&step](std::vector<Item> queue) {
        for (const UndoRow& row : step.rows) {
          auto at = std::min<size_t>(static_cast<size_t>(row.at), queue.size());
          queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(at), row.item);
        }
        return queue;
      },
      0);
  auto indexOf = [this](uint64_t id) -> int64_t {
    for (size_t i = 0; i < cfg_.Queue.size(); ++i)
      if (cfg_.Queue[i].id == id) return static_cast<int64_t>(i);
    return -1;
  };
  // If the playhead had run off the end, it moves back to the earliest restored entry that had not
  // been played.
  if (position >= length) {
    cfg_.Position = static_cast<int64_t>(cfg_.Queue.size());
    for (const UndoRow& row : step.rows) {
      int64_t at = indexOf(row.item.id);
      if (!row.played && at >= 0 && at < cfg_.Position) cfg_.Position = at;
    }
  }
  if (!step.rows.empty()) selected_ = indexOf(step.rows.front().item.id);
  save();
  setMenu();
  if (!cfg_.Queue.empty() && !locked_) hostStart();
}

// Removes again only those entries of the step that are still present. The entry on air is
// skipped, and takeOut records the result as a new undo step.
void App::redoRemove() {
  if (!redo_ || locked_) return;
  UndoStep step = std::move(*redo_);
  redo_.reset();
  Entries entries;
  const uint64_t onAir =
      player_.Running() && inQueue(cfg_.Position) ? cfg_.Queue[cfg_.Position].id : 0;
  for (const UndoRow& row : step.rows) {
    bool present = std::any_of(cfg_.Queue.begin(), cfg_.Queue.end(),
                               [&](const Item& item) { return item.id == row.item.id; });
    if (present && row.item.id != onAir) entries.insert(row.item.id);
  }
  takeOut(step.name, entries);
}

// Removes entries without recording an undo step, and also discards any existing undo and redo.
void App::removeItems(const Entries& entries) {
  if (entries.empty()) return;
  forget();
  cut(entries);
}

void App::Select(int64_t row) {
  // Row -1 clears the selection; any other row outside the queue is ignored.
  doJob([this, row] {
    if (row >= -1 && row < static_cast<int64_t>(cfg_.Queue.size())) selected_ = row;
  });
}

void App::Move(int64_t from, int64_t to) {
  doJob([this, from, to] { move(from, to); });
}

void App::Remove() {
  doJob([this] { remove(); });
}

void App::ClearPlayed() {
  doJob([this] { clearPlayed(); });
}

void App::UndoRemove() {
  doJob([this] { undoRemove(); });
}

void App::RedoRemove() {
  doJob([this] { redoRemove(); });
}

}  // namespace fz
