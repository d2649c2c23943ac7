// The browser shell's HTTP routes: a pure function from a request to its response,
// given the shell's token, its own origin, the bound operations and the shell's answers
// to the page. Everything lives under "/TOKEN/":
//
//   GET  /TOKEN/             the window page (frontend/index.html)
//   GET  /TOKEN/NAME         the embedded file "frontend/NAME"
//   POST /TOKEN/call/NAME    a bound operation; the body is a JSON array of arguments
//   POST /TOKEN/answer       {"id": ID, "button": TEXT or null} for an open question
//   POST /TOKEN/menu/ID      runs a menu item
//   GET  /TOKEN/events       the WebSocket of events (see refuseEvents)
#pragma once

#include <boost/beast/http.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/shell.h"

namespace fz {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// The largest request body the shell reads.
inline constexpr uint64_t kMaxRequestBody = 1 << 20;

enum class MenuOutcome { ran, unknown, disabled };

// What the page asks of the shell besides bound operations. Both are called on the
// thread that handles the request and may call back into the shell.
class PageRequests {
 public:
  virtual ~PageRequests() = default;
  // Answers the open question `id` with a button (nothing: dismissed); false when no
  // such question is open or the button is not one of its buttons.
  virtual bool answer(int64_t id, const std::optional<std::string>& button) = 0;
  // Runs the menu item `id` of the current menu.
  virtual MenuOutcome runMenuItem(const std::string& id) = 0;
};

struct Routes {
  std::string token;             // 22 characters, the first path segment of every route
  std::string origin;            // the shell's own origin, "http://127.0.0.1:PORT"
  Bindings* bindings = nullptr;  // owned by the application, which outlives the shell
  PageRequests* page = nullptr;  // the shell itself
};

// The response to an ordinary (not WebSocket) request. Calls run the bound operation
// and so may block for as long as it does; see mayBlock.
HttpResponse handleRequest(const HttpRequest& request, const Routes& routes);

// Whether handleRequest may wait on application code: calls and menu items.
bool mayBlock(const HttpRequest& request);

// Whether the request asks to open the events WebSocket (at any path).
bool isEventsUpgrade(const HttpRequest& request);

// The refusal of a WebSocket upgrade, or nothing when it may open the events socket.
std::optional<HttpResponse> refuseEvents(const HttpRequest& request, const Routes& routes);

// The content type of a file by its extension.
std::string_view contentTypeOf(std::string_view name);

// Compares two texts in time that depends only on their lengths.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace fz
