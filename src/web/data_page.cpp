/*
 * Turns a Datasette answer into what the data route writes. It decodes the Base64 body and drops
 * the Connection, Content-Length and Transfer-Encoding headers. For an HTML page it inserts a
 * script that keeps the framed page in step with its parent through postMessage. The base path is
 * written into that script as a JSON string literal. passedRequestHeader filters headers going the
 * other way, toward Datasette.
 */
#include "web/data_page.h"

#include <algorithm>
#include <cctype>

#include "util/base64.h"
#include "util/json.h"

namespace fz {
namespace {

// Compares header names without regard to ASCII case. The sizes are checked first so std::equal
// never reads past b. Each char goes through unsigned char before tolower, because a negative char
// value would be undefined there.
bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The page follows everyone's place; it sends its own; its Back button asks for the earlier
// place. Places that would lead out of the database's pages are ignored. The button is 44 px
// high, and the page gets room beneath its last rows for it.
constexpr const char* kScript = R"JS(<script>
(function () {
  "use strict";
  if (window.parent === window) return;
  var base = __BASE__;
  var origin = window.location.origin;
  function here() {
    var path = window.location.pathname;
    var rest = path.indexOf(base) === 0 ? path.slice(base.length) : "";
    return "/" + rest + window.location.search;
  }
  function inside(at) {
    if (typeof at !== "string" || at.charAt(0) !== "/" || at.charAt(1) === "/") return false;
    if (at.indexOf("\\") >= 0) return false;
    try {
      var url = new URL(base + at.slice(1), window.location.href);
      return url.origin === origin && url.pathname.indexOf(base) === 0;
    } catch (e) {
      return false;
    }
  }
  var back = document.createElement("button");
  back.type = "button";
  back.textContent = "\u2190 Back";
  back.title = "Back to the page before (for everyone)";
  back.disabled = true;
  back.style.cssText = "position:fixed;left:8px;bottom:8px;z-index:2147483647;height:44px;" +
    "min-width:44px;padding:0 16px;font:16px system-ui,sans-serif;border-radius:8px;" +
    "border:1px solid #888;background:#fff;color:#111;box-shadow:0 1px 4px rgba(0,0,0,.3)";
  back.addEventListener("click", function () {
    window.parent.postMessage({ type: 'back' }, origin);
  });
  function place() {
    document.body.appendChild(back);
    document.body.style.paddingBottom = "64px";
  }
  if (document.body) place();
  else document.addEventListener("DOMContentLoaded", place);
  // Said as soon as the page is read, so that the parent hears where this page is before
  // the frame's load event makes it tell the frame where everyone is.
  window.parent.postMessage({ type: 'went', at: here() }, origin);
  window.addEventListener("message", function (event) {
    if (event.source !== window.parent || event.origin !== origin) return;
    var m = event.data;
    if (!m || m.type !== "go") return;
    back.disabled = m.back !== true;
    if (inside(m.at) && m.at !== here()) window.location.replace(base + m.at.slice(1));
  });
})();
</script>)JS";

}  // namespace

// Only these four names pass, compared without case; every other request header is held back from
// Datasette.
bool passedRequestHeader(std::string_view name) {
  for (std::string_view passed : {"Accept", "Accept-Language", "Cookie", "User-Agent"})
    if (sameWord(name, passed)) return true;
  return false;
}

std::string samePageScript(const std::string& base) {
  std::string script = kScript;
  // As JSON, with "<" escaped so that no "</script>" can end the element early.
  std::string quoted = Json(base).dump();
  std::string safe;
  for (char c : quoted)
    safe += c == '<' ? std::string("\\u003c") : std::string(1, c);
  // 8 is the length of "__BASE__", which appears once in kScript.
  script.replace(script.find("__BASE__"), 8, safe);
  return script;
}

DataReply dataReply(const DataAnswer& answer, const std::string& base) {
  DataReply reply;
  // If the body does not decode, the bridge's status cannot be used either, so the reply is a
  // plain-text 502 with the reason appended.
  std::optional<std::string> body = unbase64(answer.body64);
  if (!body) {
    reply.status = 502;
    reply.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    reply.body = kDataFailed;
    reply.body += "its page is no base64";
    return reply;
  }
  reply.status = answer.status;
  reply.body = std::move(*body);
  // Content-Length would be wrong once the body is decoded and possibly grown by the script, so it
  // is dropped along with the two connection-level headers.
  bool html = false;
  for (const auto& [name, value] : answer.headers) {
    if (sameWord(name, "Connection") || sameWord(name, "Content-Length") ||
        sameWord(name, "Transfer-Encoding"))
      continue;
    // The text/html prefix is matched case-sensitively, so "text/html; charset=utf-8" qualifies.
    if (sameWord(name, "Content-Type") && value.starts_with("text/html")) html = true;
    reply.headers.emplace_back(name, value);
  }
  if (html) {
    // rfind picks the last "</body>", so an earlier literal occurrence in the page is not used as
    // the insertion point; with none, the script is appended at the end.
    size_t end = reply.body.rfind("</body>");
    reply.body.insert(end == std::string::npos ? reply.body.size() : end, samePageScript(base));
  }
  return reply;
}

}  // namespace fz
