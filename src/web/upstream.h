// Asking the media server on 127.0.0.1: one request, one whole answer.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "web/http_types.h"

namespace fz {

// Sends `request` to 127.0.0.1:port and reads the whole answer (at most `maxBody` bytes of
// body), all within `timeout`. `done` gets the answer, or nothing when the media server could
// not be reached or did not answer in time; it runs on `executor`.
void fetchWhole(boost::asio::any_io_executor executor, uint16_t port, HttpRequest request,
                std::chrono::steady_clock::duration timeout, uint64_t maxBody,
                std::function<void(std::optional<HttpResponse>)> done);

}  // namespace fz
