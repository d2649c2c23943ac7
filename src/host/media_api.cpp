#include "host/media_api.h"

#include <chrono>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

namespace fz {

namespace {

constexpr auto kApiLimit = std::chrono::seconds(5);
constexpr size_t kApiAnswerBytes = 1 << 20;

}  // namespace

ApiReply mediaApi(int port, const std::string& method, const std::string& target,
                  const std::string& jsonBody) {
  namespace http = boost::beast::http;
  ApiReply reply;
  try {
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    http::request<http::string_body> req(http::string_to_verb(method), target, 11);
    req.set(http::field::host, "127.0.0.1");
    if (!jsonBody.empty()) {
      req.set(http::field::content_type, "application/json");
      req.body() = jsonBody;
    }
    req.prepare_payload();
    boost::beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(kApiAnswerBytes);
    stream.expires_after(kApiLimit);
    stream.async_connect(
        {boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)},
        [&](boost::system::error_code ec) {
          if (ec) {
            reply.error = ec.message();
            return;
          }
          http::async_write(stream, req, [&](boost::system::error_code ec, size_t) {
            if (ec) {
              reply.error = ec.message();
              return;
            }
            http::async_read(stream, buffer, parser, [&](boost::system::error_code ec, size_t) {
              if (ec) {
                reply.error = ec.message();
                return;
              }
              reply.status = static_cast<int>(parser.get().result_int());
              reply.body = std::move(parser.get().body());
            });
          });
        });
    io.run_for(kApiLimit);
    if (!io.stopped()) {
      reply = ApiReply{0, "", "timed out"};
      stream.socket().close();
      io.run();
    }
  } catch (const std::exception& e) {
    reply = ApiReply{0, "", e.what()};
  }
  return reply;
}

}  // namespace fz
