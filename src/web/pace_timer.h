// One-shot timers for the reading pace. A timer is armed with a delay and what to do when it
// fires, and gives back how to stop it; a stopped timer may still fire once if it was already
// on its way, so whoever arms one re-checks what it is for when it fires.
#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>

namespace fz {

using StopTimer = std::function<void()>;
using ArmTimer = std::function<StopTimer(std::chrono::seconds after, std::function<void()> fire)>;

// Timers on an io_context (Asio steady timers, each on its own strand). `fire` runs on one of
// the context's threads.
ArmTimer asioTimers(boost::asio::io_context& io);

}  // namespace fz
