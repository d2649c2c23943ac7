/*
 * Builds and runs the whole server from one configuration. The path manager starts first, then
 * each listener the configuration turns on is created against the same io_context, configuration
 * and paths. The API listener answers every request through answerApi.
 */
#include "mediaserver/server.h"

#include "mediaserver/api/api_handler.h"
#include "mediaserver/core/log.h"
#include "mediaserver/hls/hls_server.h"
#include "mediaserver/webrtc/webrtc_server.h"

namespace fz::mediaserver {

MediaServer::MediaServer(boost::asio::io_context& io, ServerConfig config)
    : io_(io), config_(std::move(config)), paths_(io, config_) {}

MediaServer::~MediaServer() {
  stop();
}

std::string MediaServer::start() {
  // Each step returns its error at once; listeners created before it stay open until stop(), which
  // the destructor also calls.
  if (auto error = paths_.start(); !error.empty()) return error;
  if (config_.rtsp) {
    rtsp_ = std::make_unique<RtspServer>(io_, config_, paths_);
    if (auto error = rtsp_->listen(); !error.empty()) return error;
  }
  if (config_.hls) {
    hls_ = std::make_unique<HlsServer>(io_, config_, paths_);
    if (auto error = hls_->listen(); !error.empty()) return error;
  }
  if (config_.webrtc) {
    // WHEP viewers and WHIP publishers (mediaserver/webrtc).
    webrtc_ = std::make_unique<webrtc::WebRtcServer>(io_, config_, paths_);
    if (auto error = webrtc_->listen(); !error.empty()) return error;
  }
  if (config_.api) {
    api_ = std::make_unique<HttpServer>(io_, "API", config_.apiAddress, config_,
                                        [this](const HttpRequest& request, HttpRespond respond) {
                                          respond(answerApi(request, config_, paths_));
                                        });
    if (auto error = api_->listen(); !error.empty()) return error;
  }
  return "";
}

void MediaServer::stop() {
  if (api_) api_->stop();
  if (webrtc_) webrtc_->stop();
  if (hls_) hls_->stop();
  if (rtsp_) rtsp_->stop();
}

}  // namespace fz::mediaserver
