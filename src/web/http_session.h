// One guest HTTP connection: reads a request (the header within 10 s, the body within the
// limit of its path), answers it through the router, and keeps going while the guest keeps
// the connection alive. The chat route hands the socket over to the chat.
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "web/http_types.h"
#include "web/router.h"

namespace fz {

struct WebService;

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  static constexpr std::chrono::seconds kHeaderTimeout{10};
  static constexpr uint32_t kHeaderLimit = 16 * 1024;
  // Answers from the media server's WebRTC port: SDP and small error texts.
  static constexpr uint64_t kWebRtcAnswerLimit = 1024 * 1024;
  static constexpr std::chrono::seconds kApiTimeout{5};
  static constexpr std::chrono::seconds kWebRtcTimeout{30};
  // How long a refused body is read and dropped before the connection closes.
  static constexpr std::chrono::seconds kDrainLimit{5};

  // `service` belongs to the `Web`, which joins its threads before it goes away.
  HttpSession(boost::asio::ip::tcp::socket socket, WebService& service);
  ~HttpSession();

  void run();

 private:
  void doReadHeader();
  void onHeader(boost::beast::error_code ec, size_t);
  void onBody(boost::beast::error_code ec, size_t);
  void tooBig();
  void drain();
  void onDrained(boost::beast::error_code ec, size_t);
  void act(HttpRequest request);
  void answerStatus();
  // Makes the answer on a thread of its own and sends it from the connection's strand.
  void answerAside(std::function<HttpResponse(WebService&, unsigned version)> work);
  void grabFrame();
  void readPosted(ReadPost post);
  void askData(DataPage page);
  void sendDocument(const std::string& token);
  void proxyWebRtc(ProxyCall call);
  void forwardWebRtc(ProxyCall call);
  void proxyHls(ProxyCall call);
  void send(HttpResponse response);
  void onSent(bool keepAlive, boost::beast::error_code ec, size_t);
  void close();
  void exchangeDone();

  boost::beast::tcp_stream stream_;
  WebService& service_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  HttpRequest request_;  // the request being answered
  std::shared_ptr<HttpResponse> response_;
  bool busy_ = false;
  bool draining_ = false;  // the answer refuses a body still coming: drain before closing
  std::vector<char> drainBuffer_;
};

}  // namespace fz
