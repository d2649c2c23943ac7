// The state of a link's download while it runs. Link downloads fill this in; the
// queue and the view only read it.
#pragma once

#include <cstdint>
#include <string>

namespace fz {

struct Download {
  bool ready = false;  // enough has arrived to start playing
  int64_t got = 0;     // bytes received so far
  int64_t total = 0;   // the whole size, 0 while unknown
  std::string note;    // what the queue row shows while it downloads
};

}  // namespace fz
