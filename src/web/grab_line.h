// The line in front of the frame grabber: one grab at a time, at most four waiting behind it,
// and anyone after that turned away at once, so that a held button or a hostile page can't
// pile up threads and encoder runs.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "apps/movie.h"

namespace fz {

inline constexpr const char* kGrabBusy = "no frame: busy";
inline constexpr const char* kGrabClosed = "no frame: the party is over";

class GrabLine {
 public:
  static constexpr int kMaxWaiting = 4;

  // Runs `grab` once the grabs before it are done; "no frame: busy" when kMaxWaiting already
  // wait. Safe from any thread.
  apps::Movie::Frame run(const std::function<apps::Movie::Frame()>& grab);
  // Turns away every grab that waits and every later one; the one running ends as it will.
  void close();
  // How many grabs wait behind the one running.
  int waiting();

 private:
  std::mutex mu_;  // guards the fields below
  std::condition_variable free_;
  bool grabbing_ = false;
  int waiting_ = 0;
  bool closed_ = false;
};

}  // namespace fz
