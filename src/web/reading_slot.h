// The reading slot: one document conversion at a time, host-wide. A queued document's reading
// waits for it, and gets it before any guest who posts one; a guest's reading never waits.
#pragma once

#include <condition_variable>
#include <mutex>

namespace fz {

class ReadingSlot {
 public:
  // Waits for the slot.
  void take() {
    std::unique_lock lock(mu_);
    ++waiting_;
    freed_.wait(lock, [this] { return !taken_; });
    --waiting_;
    taken_ = true;
  }
  // Takes the slot when it is free and nobody waits for it.
  bool tryTake() {
    std::lock_guard lock(mu_);
    if (taken_ || waiting_ > 0) return false;
    taken_ = true;
    return true;
  }
  void give() {
    {
      std::lock_guard lock(mu_);
      taken_ = false;
    }
    freed_.notify_one();
  }

 private:
  std::mutex mu_;  // guards the fields below
  std::condition_variable freed_;
  bool taken_ = false;
  int waiting_ = 0;
};

// Holds a taken slot until it goes.
class SlotHeld {
 public:
  explicit SlotHeld(ReadingSlot& slot) : slot_(slot) {}
  ~SlotHeld() { slot_.give(); }
  SlotHeld(const SlotHeld&) = delete;
  SlotHeld& operator=(const SlotHeld&) = delete;

 private:
  ReadingSlot& slot_;
};

}  // namespace fz
