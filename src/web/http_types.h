// The HTTP message types the guest service reads and writes.
#pragma once

#include <boost/beast/http.hpp>

#include <string>
#include <string_view>

namespace fz {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// Beast's string views as the standard's.
inline std::string_view toStd(boost::beast::string_view text) {
  return {text.data(), text.size()};
}

inline boost::beast::string_view toBeast(std::string_view text) {
  return {text.data(), text.size()};
}

// The plain-text answer every unknown or refused path gets.
inline constexpr const char* kNotFoundText = "404 page not found";

// A response with a plain-text body, sized and ready to send.
HttpResponse textResponse(boost::beast::http::status status, std::string body,
                          unsigned version = 11);

// 404 "404 page not found".
HttpResponse notFound(unsigned version = 11);

}  // namespace fz
