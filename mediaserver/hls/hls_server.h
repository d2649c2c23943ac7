// The HLS listener: routes "/PATH/FILE" to the path's muxer, made on the first request and
// closed after a while without requests.
#pragma once

#include "mediaserver/hls/hls_muxer.h"
#include "mediaserver/media/path_manager.h"

#include <map>

namespace fz::mediaserver {

class HlsServer : private HlsMuxer::Owner {
 public:
  // config and paths outlive the server.
  HlsServer(boost::asio::io_context& io, const ServerConfig& config, PathManager& paths);
  ~HlsServer() override;

  std::string listen();
  void stop();

 private:
  void handle(const HttpRequest& request, HttpRespond respond);
  void muxerEnded(HlsMuxer& muxer) override;
  void scheduleSweep();
  void sweep();

  boost::asio::io_context& io_;
  const ServerConfig& config_;
  PathManager& paths_;
  HttpServer http_;
  std::map<std::string, std::unique_ptr<HlsMuxer>> muxers_;
  boost::asio::steady_timer sweepTimer_;
};

}  // namespace fz::mediaserver
