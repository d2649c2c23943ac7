// Accepts RTSP connections and keeps track of their sessions.
#pragma once

#include "mediaserver/rtsp/rtsp_session.h"

#include <map>

namespace fz::mediaserver {

class RtspServer : private RtspSession::Owner {
 public:
  // config and paths outlive the server.
  RtspServer(boost::asio::io_context& io, const ServerConfig& config, PathManager& paths);
  ~RtspServer() override;

  std::string listen();
  void stop();

  static constexpr size_t kMaxSessions = 1000;

 private:
  void doAccept();
  void sessionClosed(const std::string& id) override;

  const ServerConfig& config_;
  PathManager& paths_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::map<std::string, std::weak_ptr<RtspSession>> sessions_;
  bool stopped_ = false;
};

}  // namespace fz::mediaserver
