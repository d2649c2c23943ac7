/*
 * Runs one worker thread per Lane, which takes jobs from a mutex-guarded deque and calls the tick
 * when it is due, waiting on a condition variable in between. post and finish change the queue or
 * the finishing flag under the lock and then wake the thread. The thread leaves its loop only once
 * finishing is set and the queue is empty, and then sets ended_.
 */
#include "apps/lane.h"

namespace fz::apps {

Lane::Lane(size_t limit, std::chrono::milliseconds period, Job tick)
    : limit_(limit), period_(period), tick_(std::move(tick)) {
  thread_ = std::thread([this] { run(); });
}

Lane::~Lane() {
  finish();
  // A lane destroyed from its own thread, inside a job or the tick, cannot join itself, so its
  // thread is detached instead.
  if (!onLane())
    join();
  else
    thread_.detach();
}

bool Lane::post(Job job, bool urgent) {
  {
    std::lock_guard lock(mu_);
    // Example: with limit 100, a plain job is refused when 100 are waiting and an urgent one when
    // 200 are.
    if (finishing_ || jobs_.size() >= (urgent ? 2 * limit_ : limit_)) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void Lane::finish() {
  {
    std::lock_guard lock(mu_);
    finishing_ = true;
  }
  wake_.notify_one();
}

void Lane::join() {
  if (thread_.joinable()) thread_.join();
}

bool Lane::onLane() const {
  return std::this_thread::get_id() == thread_.get_id();
}

size_t Lane::pending() const {
  std::lock_guard lock(mu_);
  return jobs_.size();
}

bool Lane::ended() const {
  std::lock_guard lock(mu_);
  return ended_;
}

void Lane::run() {
  using Clock = std::chrono::steady_clock;
  auto nextTick = Clock::now() + period_;
  std::unique_lock lock(mu_);
  for (;;) {
    // A due tick goes first, so that a flood of jobs cannot hold the clock back.
    if (tick_ && !finishing_ && Clock::now() >= nextTick) {
      // Jobs and the tick run with the lock released, so posts from other threads are not blocked
      // meanwhile.
      lock.unlock();
      tick_();
      lock.lock();
      auto now = Clock::now();
      nextTick += period_;
      // Example: with a 100 ms period and a tick that took 250 ms, the next tick is due 100 ms
      // from now rather than firing twice at once.
      if (nextTick <= now) nextTick = now + period_;  // fell behind: skip, don't catch up
      continue;
    }
    if (!jobs_.empty()) {
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
      continue;
    }
    if (finishing_) break;
    auto woken = [&] { return finishing_ || !jobs_.empty(); };
    if (tick_) {
      wake_.wait_until(lock, nextTick, woken);
    } else {
      wake_.wait(lock, woken);
    }
  }
  ended_ = true;
}

}  // namespace fz::apps
