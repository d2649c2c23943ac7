#include "web/proxy_rules.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

#include <algorithm>
#include <utility>

#include "web/call_name.h"
#include "web/path_segments.h"

namespace fz {
namespace http = boost::beast::http;

namespace {

// The RFC 3986 unreserved characters, which both escapers keep as they are.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Escapes a query key or value the way HTML forms do: blanks become "+".
std::string queryEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Every other byte becomes %XX in upper-case hex, so "a b&" gives "a+b%26".
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Escapes one path segment; the characters a segment may hold as they are stay.
std::string segmentEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kAllowed = "!$&'()*+,;=:@";
  std::string out;
  for (unsigned char c : text) {
    // Sub-delimiters, ":" and "@" stay literal; "/", "?", "%" and blanks are escaped, so "a/b c"
    // gives "a%2Fb%20c".
    if (unreserved(c) || kAllowed.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// A bad escape decodes to an empty string.
std::string queryDecode(std::string_view text) {
  std::string plus(text);
  std::replace(plus.begin(), plus.end(), '+', ' ');
  return percentDecode(plus).value_or(std::string());
}

std::string hostFor(uint16_t port) {
  return "127.0.0.1:" + std::to_string(port);
}

}  // namespace

// Playback always goes to the path "live". callSend needs callName to accept the parameter and
// uses the returned name for the path, but keeps the raw parameter in the route prefix. callHear
// takes the parameter only when isVoiceName accepts it.
std::optional<WebRtcTarget> webRtcWhere(WebRtcFamily family, std::string_view param) {
  switch (family) {
    case WebRtcFamily::playback:
      return WebRtcTarget{"live", "whep", "whep"};
    case WebRtcFamily::callSend: {
      auto name = callName(param);
      if (!name) return std::nullopt;
      return WebRtcTarget{"call-" + *name, "call/send/" + std::string(param), "whip"};
    }
    case WebRtcFamily::callHear:
      if (!isVoiceName(param)) return std::nullopt;
      return WebRtcTarget{"call-" + std::string(param), "call/hear/" + std::string(param), "whep"};
  }
  // Reached only for a family value outside the three cases.
  return std::nullopt;
}

HttpRequest webRtcForward(const HttpRequest& guest, const WebRtcTarget& where,
                          std::string_view session, uint16_t port) {
  // The endpoint is appended unescaped; the path name and the session are escaped as segments.
  std::string target = "/" + segmentEscape(where.pathName) + "/" + where.endpoint;
  if (!session.empty()) target += "/" + segmentEscape(session);
  HttpRequest forward{guest.method(), target, 11};
  forward.set(http::field::host, hostFor(port));
  // Only Content-Type and If-Match are copied from the guest; every other guest header, cookies
  // included, stays behind.
  for (auto field : {http::field::content_type, http::field::if_match}) {
    if (auto found = guest.find(field); found != guest.end()) forward.set(field, found->value());
  }
  forward.body() = guest.body();
  // prepare_payload sets Content-Length, zero for an empty body, on POST and PATCH, and on any
  // method that has a body.
  if (!forward.body().empty() || guest.method() == http::verb::post ||
      guest.method() == http::verb::patch) {
    forward.prepare_payload();
  }
  return forward;
}

std::string queryWithCookieCheck(std::string_view rawQuery) {
  std::vector<std::pair<std::string, std::string>> params;
  // Parameters are decoded, any cookieCheck from the guest is dropped, one cookieCheck=1 is added,
  // and the list is sorted by name: "b=2&cookieCheck=0&a=1" gives "a=1&b=2&cookieCheck=1".
  // stable_sort keeps repeated names in their original order.
  while (!rawQuery.empty()) {
    size_t amp = rawQuery.find('&');
    std::string_view pair = rawQuery.substr(0, amp);
    rawQuery = amp == std::string_view::npos ? std::string_view{} : rawQuery.substr(amp + 1);
    // Empty pieces from "&&" or a trailing "&" are skipped.
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string name = queryDecode(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? "" : queryDecode(pair.substr(eq + 1));
    if (name != "cookieCheck") params.emplace_back(std::move(name), std::move(value));
  }
  params.emplace_back("cookieCheck", "1");
  std::stable_sort(params.begin(), params.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string encoded;
  for (const auto& [name, value] : params) {
    if (!encoded.empty()) encoded += '&';
    encoded += queryEscape(name) + "=" + queryEscape(value);
  }
  return encoded;
}

HttpRequest hlsForward(const HttpRequest& guest, const std::vector<std::string>& tail,
                       uint16_t port) {
  std::string target = "/live";
  for (const auto& segment : tail)
    target += "/" + segmentEscape(segment);
  // An empty tail still forwards to "/live/" rather than "/live".
  if (tail.empty()) target += "/";
  target += "?" + queryWithCookieCheck(queryOf(toStd(guest.target())));
  // Only the method, the target, Host and Cookie go upstream; the guest's body and other headers
  // do not.
  HttpRequest forward{guest.method(), target, 11};
  forward.set(http::field::host, hostFor(port));
  // The forced cookieCheck=1 comes first, followed by the guest's own cookies, which are
  // unchanged.
  std::string cookie = "cookieCheck=1";
  if (auto found = guest.find(http::field::cookie); found != guest.end()) {
    cookie += "; " + std::string(found->value());
  }
  forward.set(http::field::cookie, cookie);
  return forward;
}

// Names to drop are gathered during the walk and erased after it, and a listed name matches in any
// letter case.
void keep(http::fields& headers, const std::vector<std::string_view>& names) {
  std::vector<std::string> drop;
  for (const auto& field : headers) {
    bool listed = std::any_of(names.begin(), names.end(), [&](std::string_view name) {
      return boost::iequals(field.name_string(), name);
    });
    if (!listed) drop.emplace_back(field.name_string());
  }
  for (const auto& name : drop)
    headers.erase(name);
}

// Only the first "/pathName/endpoint" is replaced with "/key/routePrefix": for playback with key
// K, "/live/whep/abc" becomes "/K/whep/abc". A Location without it passes unchanged.
std::string rewriteLocation(std::string_view location, const WebRtcTarget& where,
                            std::string_view key) {
  std::string from = "/" + where.pathName + "/" + where.endpoint;
  std::string result(location);
  if (size_t at = result.find(from); at != std::string::npos) {
    result.replace(at, from.size(), "/" + std::string(key) + "/" + where.routePrefix);
  }
  return result;
}

void shapeWebRtcHeaders(const http::fields& upstream, http::fields& out, const WebRtcTarget& where,
                        std::string_view key) {
  // Only these four header names pass, matched in any letter case, in upstream order and with
  // their repeats.
  for (const auto& field : upstream) {
    auto name = field.name_string();
    if (boost::iequals(name, "Content-Type") || boost::iequals(name, "Etag") ||
        boost::iequals(name, "Link") || boost::iequals(name, "Accept-Patch")) {
      out.insert(name, field.value());
    }
  }
  // Location is handled apart from the filter, because its value is rewritten.
  if (auto location = upstream.find(http::field::location); location != upstream.end()) {
    out.set(http::field::location, rewriteLocation(toStd(location->value()), where, key));
  }
}

// Drops the Secure, SameSite=None and Partitioned attributes whatever their case or spacing, and
// keeps every other part as it was: "id=1; Secure; SameSite=None" gives "id=1; SameSite=Lax".
std::string rewriteSetCookie(std::string_view value) {
  std::vector<std::string_view> kept;
  size_t start = 0;
  while (true) {
    size_t semi = value.find(';', start);
    // For the last part semi is npos, and npos - start still reaches the end of the value.
    std::string_view part = value.substr(start, semi - start);
    std::string attribute = boost::algorithm::to_lower_copy(boost::trim_copy(std::string(part)));
    if (attribute != "secure" && attribute != "samesite=none" && attribute != "partitioned") {
      kept.push_back(part);
    }
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  // SameSite=Lax is appended to every value; any SameSite=Lax or Strict already there is kept
  // alongside it.
  kept.push_back(" SameSite=Lax");
  std::string result;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += ';';
    result.append(kept[i]);
  }
  return result;
}

// Only Content-Type and the Set-Cookie headers pass from upstream.
void shapeHlsHeaders(const http::fields& upstream, http::fields& out) {
  if (auto type = upstream.find(http::field::content_type); type != upstream.end()) {
    out.set(http::field::content_type, type->value());
  }
  for (const auto& field : upstream) {
    // Each Set-Cookie field is rewritten and inserted on its own rather than merged with the
    // others.
    if (field.name() == http::field::set_cookie) {
      out.insert(http::field::set_cookie, rewriteSetCookie(toStd(field.value())));
    }
  }
}

}  // namespace fz
