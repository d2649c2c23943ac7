/*
 * Owns the TCP acceptor and a map of live sessions by random id. The map holds weak pointers, so a
 * session's lifetime is set by its own pending I/O, and each session reports its end through
 * sessionClosed, which erases it. doAccept starts the next accept after every completion until
 * stop() closes the acceptor and sets stopped_.
 */
#include "mediaserver/rtsp/rtsp_server.h"

#include "mediaserver/core/listener.h"
#include "mediaserver/core/log.h"
#include "mediaserver/core/random.h"

namespace fz::mediaserver {

RtspServer::RtspServer(boost::asio::io_context& io, const ServerConfig& config, PathManager& paths)
    : config_(config), paths_(paths), acceptor_(io) {}

RtspServer::~RtspServer() {
  stop();
}

std::string RtspServer::listen() {
  if (auto error = openListener(acceptor_, config_.rtspAddress); !error.empty()) return error;
  logInfo("[RTSP] listener opened on {} (TCP)", config_.rtspAddress.text());
  doAccept();
  return "";
}

void RtspServer::stop() {
  if (stopped_) return;
  stopped_ = true;
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  // Closing a session calls sessionClosed, which erases from sessions_, so the loop walks a copy
  // to keep its iterators valid.
  auto sessions = sessions_;
  for (auto& [id, weak] : sessions) {
    if (auto session = weak.lock()) session->close("the server is shutting down");
  }
  sessions_.clear();
}

void RtspServer::doAccept() {
  acceptor_.async_accept(
      [this](const boost::system::error_code& error, boost::asio::ip::tcp::socket socket) {
        if (stopped_) return;
        if (error) {
          if (error == boost::asio::error::operation_aborted) return;
          logWarn("[RTSP] accept failed: {}", error.message());
        } else if (sessions_.size() >= kMaxSessions) {
          // The refused socket is destroyed with the handler, which closes the connection.
          logWarn("[RTSP] too many connections; refusing one");
        } else {
          std::string id = randomHex(4);
          auto session = std::make_shared<RtspSession>(std::move(socket), config_, paths_,
                                                       static_cast<RtspSession::Owner&>(*this), id);
          sessions_[id] = session;
          session->start();
        }
        doAccept();
      });
}

void RtspServer::sessionClosed(const std::string& id) {
  sessions_.erase(id);
}

}  // namespace fz::mediaserver
