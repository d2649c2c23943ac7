// The whole media server: configuration, paths and the listeners the configuration asks for.
#pragma once

#include "mediaserver/core/config.h"
#include "mediaserver/http/http_server.h"
#include "mediaserver/media/path_manager.h"
#include "mediaserver/rtsp/rtsp_server.h"

#include <boost/asio/io_context.hpp>

#include <memory>

namespace fz::mediaserver {

class HlsServer;
namespace webrtc {
class WebRtcServer;
}

class MediaServer {
 public:
  MediaServer(boost::asio::io_context& io, ServerConfig config);
  ~MediaServer();

  // Loads standby clips and opens every listener; returns an error text on failure.
  std::string start();
  // Closes listeners and sessions; the io_context can then run out.
  void stop();

 private:
  boost::asio::io_context& io_;
  ServerConfig config_;
  PathManager paths_;
  std::unique_ptr<RtspServer> rtsp_;
  std::unique_ptr<HlsServer> hls_;
  std::unique_ptr<HttpServer> api_;
  std::unique_ptr<webrtc::WebRtcServer> webrtc_;
};

}  // namespace fz::mediaserver
