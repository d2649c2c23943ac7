// The activity side of one session: a thread of its own that runs the session's entries in
// the order they were posted, from a bounded queue, and calls a tick between them at a fixed
// period. The network threads only post to it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace fz::apps {

class Lane {
 public:
  using Job = std::function<void()>;

  // `limit` jobs may wait; `tick` (may be empty) runs every `period` while the lane lives.
  Lane(size_t limit, std::chrono::milliseconds period, Job tick);
  // Finishes and joins.
  ~Lane();
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  // Queues a job; false when the lane is finishing or the queue is full. An urgent job (a
  // guest's arrival or departure, a stop) may use a second `limit` beyond the full queue.
  bool post(Job job, bool urgent = false);
  // Runs the jobs already queued, then ends the thread; later posts are refused.
  void finish();
  // Waits for the thread to end (after `finish`). Not from the lane's own thread.
  void join();
  // Whether the calling thread is this lane's.
  bool onLane() const;
  // Jobs waiting now.
  size_t pending() const;
  // Whether the thread has ended.
  bool ended() const;

 private:
  void run();

  const size_t limit_;
  const std::chrono::milliseconds period_;
  const Job tick_;
  mutable std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool finishing_ = false;
  bool ended_ = false;
  std::thread thread_;
};

}  // namespace fz::apps
