/*
 * Runs the accept loop: each accepted socket goes to a new PageSession that shares the parts, and
 * each completion queues the next accept.
 */
#include "app/shell/listener.h"

namespace fz {
namespace beast = boost::beast;

Listener::Listener(boost::asio::ip::tcp::acceptor&& acceptor, ServerParts parts)
    : acceptor_(std::move(acceptor)), parts_(parts) {}

void Listener::stop() {
  beast::error_code ignored;
  acceptor_.close(ignored);
}

void Listener::doAccept() {
  acceptor_.async_accept(beast::bind_front_handler(&Listener::onAccept, shared_from_this()));
}

void Listener::onAccept(beast::error_code ec, boost::asio::ip::tcp::socket socket) {
  // Once stop() has closed the acceptor, no further accept is queued.
  if (!acceptor_.is_open()) return;
  if (!ec) std::make_shared<PageSession>(std::move(socket), parts_)->start();
  doAccept();
}

}  // namespace fz
