/*
 * Keeps open questions in a map under one mutex. open() adds an entry; answer() or failAll() mark
 * it done and wake every waiter on the condition variable; wait() takes the result and erases the
 * entry. The map is ordered by rising id, so pending() lists the oldest first.
 */
#include "app/shell/questions.h"

#include <algorithm>

namespace fz {

int64_t Questions::open(const Question& question, Json& data) {
  std::lock_guard lock(mu_);
  int64_t id = nextId_++;
  data = Json{{"id", id},
              {"title", question.title},
              {"message", question.message},
              {"buttons", question.buttons},
              {"defaultButton", question.defaultButton},
              {"cancelButton", question.cancelButton}};
  Open& entry = open_[id];
  entry.data = data;
  entry.buttons = question.buttons;
  // After close() a new question starts out done, so wait() returns nothing at once.
  entry.done = closed_;
  return id;
}

std::optional<std::string> Questions::wait(int64_t id) {
  std::unique_lock lock(mu_);
  auto it = open_.find(id);
  if (it == open_.end()) return std::nullopt;
  // The predicate guards against spurious wakeups, and std::map iterators stay valid while other
  // entries are inserted.
  changed_.wait(lock, [&] { return it->second.done; });
  std::optional<std::string> button = std::move(it->second.button);
  open_.erase(it);
  return button;
}

bool Questions::answer(int64_t id, const std::optional<std::string>& button) {
  {
    std::lock_guard lock(mu_);
    auto it = open_.find(id);
    if (it == open_.end() || it->second.done) return false;
    const auto& buttons = it->second.buttons;
    // A given button must be one of the question's buttons; nothing is always accepted, as a
    // dismissal.
    if (button && std::find(buttons.begin(), buttons.end(), *button) == buttons.end()) return false;
    it->second.done = true;
    it->second.button = button;
  }
  // Notifies outside the lock so that woken waiters can take the mutex at once.
  changed_.notify_all();
  return true;
}

void Questions::failAll() {
  {
    std::lock_guard lock(mu_);
    for (auto& [id, entry] : open_)
      entry.done = true;
  }
  changed_.notify_all();
}

void Questions::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  failAll();
}

std::vector<Json> Questions::pending() const {
  std::lock_guard lock(mu_);
  std::vector<Json> list;
  for (const auto& [id, entry] : open_)
    if (!entry.done) list.push_back(entry.data);
  return list;
}

}  // namespace fz
