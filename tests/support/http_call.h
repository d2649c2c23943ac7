// One HTTP request to 127.0.0.1 for tests, with any method, body and headers, and the whole
// answer back.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <map>
#include <string>

namespace fz::test {

struct HttpReply {
  int status = 0;  // 0 when nothing answered
  std::string body;
  std::map<std::string, std::string> headers;  // by their names as sent
};

inline HttpReply httpCall(int port, const std::string& method, const std::string& target,
                          const std::string& body = "",
                          const std::map<std::string, std::string>& headers = {}) {
  namespace http = boost::beast::http;
  try {
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(60));
    stream.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    http::request<http::string_body> req(http::string_to_verb(method), target, 11);
    req.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers)
      req.set(name, value);
    req.body() = body;
    req.prepare_payload();
    // A server may answer and close before taking the whole body ("too big"): its answer
    // still counts.
    boost::beast::error_code written;
    http::write(stream, req, written);
    boost::beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 << 20);
    http::read(stream, buffer, parser);
    HttpReply reply{static_cast<int>(parser.get().result_int()), parser.get().body(), {}};
    for (const auto& field : parser.get())
      reply.headers[std::string(field.name_string())] = std::string(field.value());
    return reply;
  } catch (const std::exception& e) {
    return {0, e.what(), {}};  // nothing answered: why
  }
}

}  // namespace fz::test
