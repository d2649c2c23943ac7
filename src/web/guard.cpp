/*
 * Helpers behind the party-key guard: plain-text answers, the headers every answer carries, body
 * limits by path ending, and a key check on the first path segment.
 */
#include "web/guard.h"

#include <openssl/crypto.h>

#include "web/path_segments.h"

namespace fz {
namespace http = boost::beast::http;

HttpResponse textResponse(http::status status, std::string body, unsigned version) {
  HttpResponse response{status, version};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = std::move(body);
  // prepare_payload sets Content-Length from the body.
  response.prepare_payload();
  return response;
}

HttpResponse notFound(unsigned version) {
  return textResponse(http::status::not_found, kNotFoundText, version);
}

void setFixedHeaders(http::fields& headers) {
  headers.set(http::field::cache_control, "no-store");
  headers.set("X-Robots-Tag", "noindex, nofollow, noarchive");
  headers.set("Referrer-Policy", "no-referrer");
}

uint64_t bodyLimitFor(std::string_view target) {
  // Only the part before '?' counts, so "/k/x?a=/img" gets the default limit, not the picture
  // limit.
  std::string_view path = target.substr(0, target.find('?'));
  if (path.ends_with("/img")) return kPictureBodyLimit;
  if (path.ends_with("/read")) return kReadBodyLimit;
  return kDefaultBodyLimit;
}

bool keyMatches(std::string_view segment, std::string_view key) {
  // Comparing lengths first lets CRYPTO_memcmp see equal sizes; only the contents are compared in
  // constant time.
  if (key.empty() || segment.size() != key.size()) return false;
  return CRYPTO_memcmp(segment.data(), key.data(), key.size()) == 0;
}

bool passesGuard(std::string_view target, std::string_view key) {
  auto segments = splitPath(target);
  // A target that splitPath rejects, or one with no segments, fails the guard.
  return segments && !segments->empty() && keyMatches(segments->front(), key);
}

}  // namespace fz
