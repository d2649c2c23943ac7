/*
 * Answers the shell's HTTP requests. Every path must start with the secret token, compared in
 * constant time, and any request whose Origin differs from the shell's own is refused. After
 * "/TOKEN/", the rest picks a POST route (call/NAME to the bindings, menu/ID and answer to the
 * page), the events WebSocket, or an embedded frontend file. mayBlock() and isEventsUpgrade() let
 * the session choose a worker thread or a WebSocket before it calls handleRequest() or
 * refuseEvents(). Every answer carries the no-store, nosniff and no-referrer headers.
 */
#include "app/shell/routes.h"

#include <openssl/crypto.h>

#include <boost/beast/websocket/rfc6455.hpp>

#include <stdexcept>

#include "util/embedded.h"

namespace fz {
namespace http = boost::beast::http;

namespace {

// Converters between Beast's string_view and std::string_view that point at the same characters
// without copying.
std::string_view view(boost::beast::string_view s) {
  return {s.data(), s.size()};
}
boost::beast::string_view field(std::string_view s) {
  return {s.data(), s.size()};
}

struct Target {
  bool tokenOk = false;
  bool bare = false;      // "/TOKEN" without the closing slash
  std::string_view rest;  // what follows "/TOKEN/"
};

// Splits "/TOKEN/rest?query" and checks the token.
Target parseTarget(std::string_view target, std::string_view token) {
  Target t;
  // The query is cut off before the split, so "/TOKEN?x=1" counts as bare.
  if (auto q = target.find('?'); q != std::string_view::npos) target = target.substr(0, q);
  if (target.empty() || target[0] != '/') return t;
  target.remove_prefix(1);
  size_t slash = target.find('/');
  std::string_view first = target.substr(0, slash);
  // Example: "/abc/call/x" gives first "abc" and rest "call/x"; "/abc" gives bare with an empty
  // rest.
  t.tokenOk = sameSecret(first, token);
  t.bare = slash == std::string_view::npos;
  if (!t.bare) t.rest = target.substr(slash + 1);
  return t;
}

HttpResponse respond(const HttpRequest& request, http::status status, std::string body,
                     std::string_view type) {
  HttpResponse response{status, request.version()};
  response.set(http::field::content_type, field(type));
  response.set(http::field::cache_control, "no-store");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Referrer-Policy", "no-referrer");
  // The connection stays open only when the client asked for that.
  response.keep_alive(request.keep_alive());
  response.body() = std::move(body);
  response.prepare_payload();
  return response;
}

HttpResponse text(const HttpRequest& request, http::status status, std::string message) {
  return respond(request, status, std::move(message), "text/plain; charset=utf-8");
}

HttpResponse json(const HttpRequest& request, const Json& value) {
  // Invalid UTF-8 in strings is replaced rather than making the dump throw.
  return respond(request, http::status::ok,
                 value.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

bool foreignOrigin(const HttpRequest& request, const Routes& routes) {
  auto origin = request.find(http::field::origin);
  // A request without an Origin header passes; only an Origin that differs from routes.origin is
  // refused.
  return origin != request.end() && view(origin->value()) != routes.origin;
}

bool isOperationName(std::string_view name) {
  // Names are 1 to 64 letters or digits, so a name never holds a slash, a dot or query text.
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

HttpResponse serveFile(const HttpRequest& request, const Routes& routes, std::string_view name) {
  // An empty rest, as for "/TOKEN/", serves index.html. A name with a slash is never looked up, so
  // only files directly under frontend/ are served.
  if (name.empty()) name = "index.html";
  std::optional<std::string_view> content;
  if (name.find('/') == std::string_view::npos)
    content = embeddedFile("frontend/" + std::string(name));
  if (!content) return text(request, http::status::not_found, "not found");
  // The file is looked up before the method is checked, so an unknown name gets 404 whatever the
  // method.
  if (request.method() != http::verb::get)
    return text(request, http::status::method_not_allowed, "method not allowed");
  HttpResponse response =
      respond(request, http::status::ok, std::string(*content), contentTypeOf(name));
  if (contentTypeOf(name).starts_with("text/html") && routes.origin.starts_with("http:")) {
    // The page talks only to this shell and is never framed by another page.
    std::string ws = "ws:" + routes.origin.substr(5);
    response.set("Content-Security-Policy",
                 "default-src 'self'; connect-src 'self' " + ws +
                     "; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; "
                     "form-action 'none'");
  }
  return response;
}

HttpResponse call(const HttpRequest& request, const Routes& routes, std::string_view name) {
  if (!isOperationName(name) || routes.bindings == nullptr)
    return text(request, http::status::not_found, "no such operation");
  // The body must be a JSON array of the arguments, such as [1, "a"].
  Json args = Json::parse(request.body(), nullptr, false);
  if (args.is_discarded() || !args.is_array())
    return text(request, http::status::bad_request, "the arguments must be a JSON array");
  try {
    // Nothing from the bindings means the name is unknown. invalid_argument from a binding becomes
    // 400, and any other exception becomes 500.
    std::optional<Json> result = routes.bindings->call(std::string(name), args);
    if (!result) return text(request, http::status::not_found, "no such operation");
    return json(request, *result);
  } catch (const std::invalid_argument& e) {
    return text(request, http::status::bad_request, e.what());
  } catch (const std::exception& e) {
    return text(request, http::status::internal_server_error, e.what());
  }
}

HttpResponse answer(const HttpRequest& request, const Routes& routes) {
  auto bad = [&] {
    return text(request, http::status::bad_request, "expected {\"id\": number, \"button\": text}");
  };
  Json body = Json::parse(request.body(), nullptr, false);
  // {"id": 3, "button": "OK"} answers with that button; {"id": 3} or "button": null dismisses the
  // question.
  if (!body.is_object()) return bad();
  auto id = body.find("id");
  if (id == body.end() || !id->is_number_integer()) return bad();
  std::optional<std::string> button;
  if (auto b = body.find("button"); b != body.end() && !b->is_null()) {
    if (!b->is_string()) return bad();
    button = b->get<std::string>();
  }
  // No page, or a false answer from the page, gives 404.
  if (routes.page == nullptr || !routes.page->answer(id->get<int64_t>(), button))
    return text(request, http::status::not_found, "no such question or button");
  return json(request, nullptr);
}

HttpResponse menu(const HttpRequest& request, const Routes& routes, std::string_view id) {
  // Without a page the outcome stays unknown, and the item is reported as missing.
  MenuOutcome outcome = MenuOutcome::unknown;
  try {
    if (routes.page) outcome = routes.page->runMenuItem(std::string(id));
  } catch (const std::exception& e) {
    return text(request, http::status::internal_server_error, e.what());
  }
  // ran gives a JSON null body, disabled gives 409, and unknown falls through to 404.
  switch (outcome) {
    case MenuOutcome::ran:
      return json(request, nullptr);
    case MenuOutcome::disabled:
      return text(request, http::status::conflict, "the menu item is disabled");
    case MenuOutcome::unknown:
      break;
  }
  return text(request, http::status::not_found, "no such menu item");
}

// Routes that only take POST: the part after "/TOKEN/" and what follows its slash.
std::optional<std::string_view> postRoute(std::string_view rest, std::string_view prefix) {
  // postRoute("call/foo", "call/") gives "foo"; "call" alone gives nothing and falls through to
  // the file lookup, which answers 404.
  if (!rest.starts_with(prefix)) return std::nullopt;
  return rest.substr(prefix.size());
}

}  // namespace

HttpResponse handleRequest(const HttpRequest& request, const Routes& routes) {
  // The origin is checked before the token, and a wrong token gets the same 404 as a missing file.
  if (foreignOrigin(request, routes)) return text(request, http::status::forbidden, "forbidden");
  Target target = parseTarget(view(request.target()), routes.token);
  if (!target.tokenOk) return text(request, http::status::not_found, "not found");
  if (target.bare) {
    // 308 keeps the method while moving "/TOKEN" to "/TOKEN/"; the query is not carried over.
    HttpResponse response = text(request, http::status::permanent_redirect, "");
    response.set(http::field::location, "/" + routes.token + "/");
    return response;
  }
  bool post = request.method() == http::verb::post;
  auto notAllowed = [&] {
    return text(request, http::status::method_not_allowed, "method not allowed");
  };
  // A GET to call/ or menu/ gets 405 instead of falling through to the files.
  if (auto name = postRoute(target.rest, "call/"))
    return post ? call(request, routes, *name) : notAllowed();
  if (auto id = postRoute(target.rest, "menu/"))
    return post ? menu(request, routes, *id) : notAllowed();
  if (target.rest == "answer") return post ? answer(request, routes) : notAllowed();
  // A plain request to events that is not an upgrade gets 426.
  if (target.rest == "events")
    return text(request, http::status::upgrade_required, "this is a WebSocket");
  return serveFile(request, routes, target.rest);
}

// Looks only at the text after the first path segment and does not check the token. A wrong token
// still reaches handleRequest on a worker, which refuses it there.
bool mayBlock(const HttpRequest& request) {
  std::string_view target = view(request.target());
  size_t slash = target.find('/', 1);
  if (slash == std::string_view::npos) return false;
  std::string_view rest = target.substr(slash + 1);
  return rest.starts_with("call/") || rest.starts_with("menu/");
}

bool isEventsUpgrade(const HttpRequest& request) {
  return boost::beast::websocket::is_upgrade(request);
}

// Nothing means the upgrade may go on. The same origin and token checks as in handleRequest apply,
// and the rest must be exactly "events".
std::optional<HttpResponse> refuseEvents(const HttpRequest& request, const Routes& routes) {
  if (foreignOrigin(request, routes)) return text(request, http::status::forbidden, "forbidden");
  Target target = parseTarget(view(request.target()), routes.token);
  if (!target.tokenOk || target.bare || target.rest != "events")
    return text(request, http::status::not_found, "not found");
  return std::nullopt;
}

std::string_view contentTypeOf(std::string_view name) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // The first matching suffix wins; a name with none of them is served as
  // application/octet-stream.
  for (const Type& t : kTypes)
    if (name.ends_with(t.extension)) return t.type;
  return "application/octet-stream";
}

bool sameSecret(std::string_view a, std::string_view b) {
  // Lengths are compared first; for equal lengths, CRYPTO_memcmp takes the same time wherever the
  // bytes differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace fz
