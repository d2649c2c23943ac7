#include "web/pace_timer.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <memory>

namespace fz {

// Arms each timer on a fresh strand of the io_context; the wait handler and the stop function both
// hold the timer, keeping it alive until its wait ends. The io_context is captured by reference,
// so it must outlive the returned ArmTimer.
ArmTimer asioTimers(boost::asio::io_context& io) {
  return [&io](std::chrono::seconds after, std::function<void()> fire) -> StopTimer {
    auto timer = std::make_shared<boost::asio::steady_timer>(boost::asio::make_strand(io), after);
    timer->async_wait([timer, fire = std::move(fire)](boost::system::error_code ec) {
      if (!ec) fire();
    });
    // The timer is only touched on its strand.
    return [timer] { boost::asio::post(timer->get_executor(), [timer] { timer->cancel(); }); };
  };
}

}  // namespace fz
