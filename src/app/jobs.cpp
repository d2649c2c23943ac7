/*
 * Implements the bounded job queue and the timer thread. post waits while room_ jobs are queued
 * and take waits while none are, each waking the other through its condition variable. close ends
 * both waits; after it, take still hands out what is left, then returns an empty Job. Timers keeps
 * callbacks in a multimap ordered by due time and sleeps until the earliest one or a change.
 */
#include "app/jobs.h"

namespace fz {

bool JobQueue::post(Job job) {
  std::unique_lock lock(mu_);
  notFull_.wait(lock, [&] { return closed_ || jobs_.size() < room_; });
  if (closed_) return false;
  jobs_.push_back(std::move(job));
  notEmpty_.notify_one();
  return true;
}

Job JobQueue::take() {
  std::unique_lock lock(mu_);
  notEmpty_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
  // An empty Job means the queue is closed and drained; the caller must test it before calling it.
  if (jobs_.empty()) return {};
  Job job = std::move(jobs_.front());
  jobs_.pop_front();
  notFull_.notify_one();
  return job;
}

void JobQueue::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  notEmpty_.notify_all();
  notFull_.notify_all();
}

Timers::Timers() : thread_([this] { loop(); }) {}

Timers::~Timers() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Timers::after(Clock::duration delay, Job fire) {
  std::lock_guard lock(mu_);
  due_.emplace(Clock::now() + delay, Entry{std::move(fire), {}});
  changed_.notify_all();
}

void Timers::every(Clock::duration period, Job fire) {
  if (period <= Clock::duration::zero()) return;
  std::lock_guard lock(mu_);
  due_.emplace(Clock::now() + period, Entry{std::move(fire), period});
  changed_.notify_all();
}

void Timers::loop() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    if (due_.empty()) {
      changed_.wait(lock);
      continue;
    }
    auto next = due_.begin();
    if (Clock::now() < next->first) {
      changed_.wait_until(lock, next->first);
      continue;
    }
    Entry entry = std::move(next->second);
    Clock::time_point at = next->first;
    due_.erase(next);
    if (entry.period > Clock::duration::zero()) {
      // Repeating timers keep their rhythm; a late tick doesn't pile up missed ones.
      Clock::time_point following = at + entry.period;
      // Example: with a 10 s period, a tick due at 0 that fires at 25 s is next due at 35 s, not
      // at 10 and 20.
      if (following < Clock::now()) following = Clock::now() + entry.period;
      due_.emplace(following, Entry{entry.fire, entry.period});
    }
    // The lock is released while the callback runs, so the callback may call after or every
    // without deadlock.
    lock.unlock();
    entry.fire();
    lock.lock();
  }
}

}  // namespace fz
