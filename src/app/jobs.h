// The job queue and the timers that feed it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace fz {

using Job = std::function<void()>;
using Clock = std::chrono::steady_clock;

// A bounded queue of jobs: many threads post, one loop takes. Posters wait while it is full.
class JobQueue {
 public:
  explicit JobQueue(size_t room) : room_(room) {}

  // Adds the job; false once the queue is closed (the job is dropped).
  bool post(Job job);
  // The next job; waits for one. Nothing once the queue is closed and drained.
  Job take();
  // Wakes the taker for good; later posts are dropped.
  void close();

 private:
  const size_t room_;
  std::mutex mu_;
  std::condition_variable notEmpty_, notFull_;
  std::deque<Job> jobs_;
  bool closed_ = false;
};

// One thread that runs callbacks at their time: one-shot and repeating. A callback
// should only post a job; it runs on the timer thread.
class Timers {
 public:
  Timers();
  ~Timers();
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  void after(Clock::duration delay, Job fire);
  void every(Clock::duration period, Job fire);

 private:
  struct Entry {
    Job fire;
    Clock::duration period{};  // zero for one-shot timers
  };
  void loop();

  std::mutex mu_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, Entry> due_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace fz
