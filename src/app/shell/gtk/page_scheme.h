// The window page served to the web view from the files carried inside the program,
// under the address "fizzmoot://window/NAME".
#pragma once

#include <optional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace fz {

constexpr const char* kPageScheme = "fizzmoot";
constexpr const char* kPageURL = "fizzmoot://window/index.html";

// The embedded file's name for a page address ("fizzmoot://window/app.js" gives
// "frontend/app.js"); nothing for any other address or a name that climbs out.
std::optional<std::string> pageFileName(const std::string& uri);

// The content type of a page file, by its extension.
std::string pageContentType(const std::string& name);

// Serves the scheme in that context, and lets its module scripts load.
void registerPageScheme(WebKitWebContext* context);

}  // namespace fz
