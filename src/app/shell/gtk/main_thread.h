// Handing work to the GTK main loop, which owns every widget.
#pragma once

#include <functional>

namespace fz {

// Runs `work` on the default main context's thread on a later turn of its loop, also
// when called from that thread. Work posted after the loop has ended never runs.
void onMainThread(std::function<void()> work);

// Whether the caller is the thread that runs the default main context.
bool isMainThread();

}  // namespace fz
