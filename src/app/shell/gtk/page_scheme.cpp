/*
 * Serves embedded frontend files to WebKit through a custom URI scheme. Each request's address is
 * mapped to an embedded file name and checked, and the file is answered straight from memory with
 * a content type chosen by its extension; anything else gets a not-found error.
 */
#include "app/shell/gtk/page_scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cctype>
#include <string_view>

#include "util/embedded.h"

namespace fz {
namespace {

constexpr std::string_view kPrefix = "fizzmoot://window/";

void servePage(WebKitURISchemeRequest* request, gpointer) {
  // An address that maps to no name, or a name with no embedded file, ends in the not-found error
  // below.
  std::optional<std::string> name = pageFileName(webkit_uri_scheme_request_get_uri(request));
  std::optional<std::string_view> body = name ? embeddedFile(*name) : std::nullopt;
  if (!body) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page file");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The embedded files live as long as the program, so the stream need not copy them.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body->size()),
                                   pageContentType(*name).c_str());
  g_object_unref(stream);
}

}  // namespace

std::optional<std::string> pageFileName(const std::string& uri) {
  std::string_view rest(uri);
  // Only addresses that start with the window prefix qualify; the prefix followed by "app.js?v=2"
  // gives "app.js" once the query is cut off.
  if (!rest.starts_with(kPrefix)) return std::nullopt;
  rest.remove_prefix(kPrefix.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  // The bare prefix, or the prefix followed only by a query or fragment, serves index.html.
  if (rest.empty()) rest = "index.html";
  // Only letters, digits, '.', '-' and '_' are allowed, so any slash is refused, and with it
  // subdirectories and "../".
  for (char c : rest)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
      return std::nullopt;
  // A leading dot is refused, which also rules out "." and "..".
  if (rest.starts_with(".")) return std::nullopt;
  return "frontend/" + std::string(rest);
}

std::string pageContentType(const std::string& name) {
  auto endsWith = [&name](std::string_view ext) { return name.ends_with(ext); };
  if (endsWith(".html")) return "text/html";
  if (endsWith(".js") || endsWith(".mjs")) return "text/javascript";
  if (endsWith(".css")) return "text/css";
  if (endsWith(".svg")) return "image/svg+xml";
  if (endsWith(".png")) return "image/png";
  if (endsWith(".json")) return "application/json";
  if (endsWith(".woff2")) return "font/woff2";
  // Unknown extensions fall back to a generic binary type.
  return "application/octet-stream";
}

void registerPageScheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, servePage, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace fz
