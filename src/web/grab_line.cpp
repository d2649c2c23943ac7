/*
 * Serializes grabs with one mutex and condition variable. grabbing_ marks the running grab,
 * waiting_ counts those blocked on free_, and closed_ wakes and refuses them. The grab itself runs
 * outside the lock.
 */
#include "web/grab_line.h"

namespace fz {

apps::Movie::Frame GrabLine::run(const std::function<apps::Movie::Frame()>& grab) {
  {
    std::unique_lock lock(mu_);
    if (closed_) return {"", {}, kGrabClosed};
    if (grabbing_ && waiting_ >= kMaxWaiting) return {"", {}, kGrabBusy};
    ++waiting_;
    free_.wait(lock, [&] { return !grabbing_ || closed_; });
    --waiting_;
    if (closed_) return {"", {}, kGrabClosed};
    grabbing_ = true;
  }
  apps::Movie::Frame frame = grab();
  {
    std::lock_guard lock(mu_);
    grabbing_ = false;
  }
  // Only one waiter can take the free slot, so one wake is enough.
  free_.notify_one();
  return frame;
}

int GrabLine::waiting() {
  std::lock_guard lock(mu_);
  return waiting_;
}

void GrabLine::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  free_.notify_all();
}

}  // namespace fz
