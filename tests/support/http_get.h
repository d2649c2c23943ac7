// A plain HTTP GET on 127.0.0.1 for tests.
#pragma once

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <string>

namespace fz::test {

// A default-built answer, with status 0 and an empty body, stands for any failure to connect, send
// or read.
struct HttpAnswer {
  int status = 0;  // 0 when nothing answered
  std::string body;
};

inline HttpAnswer httpGet(int port, const std::string& target) {
  namespace http = boost::beast::http;
  try {
    boost::asio::io_context io;
    boost::beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(10));
    stream.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    // The 11 asks for HTTP/1.1, which needs the Host header set on the next line.
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, "127.0.0.1");
    http::write(stream, req);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    // Reads one whole response into res; any error on the way throws and lands in the catch below.
    http::read(stream, buffer, res);
    return {static_cast<int>(res.result_int()), res.body()};
  } catch (const std::exception&) {
    // Any thrown failure, including a refused connection, comes back as status 0 with an empty
    // body.
    return {};
  }
}

}  // namespace fz::test
