/*
 * Builds the two HTML pages: the guest page by literal substitution of the key into the viewer
 * template, and a fixed party-full page.
 */
#include "web/pages.h"

namespace fz {

std::string guestPage(std::string_view viewerHtml, std::string_view key) {
  constexpr std::string_view kPlaceholder = "{{KEY}}";
  std::string page;
  // The 64 spare bytes leave room for a key or two without regrowing; longer keys just make the
  // string grow.
  page.reserve(viewerHtml.size() + 64);
  size_t from = 0;
  while (true) {
    // The search runs over the template, not over the page being built, so a key that itself
    // contains "{{KEY}}" is not replaced again.
    size_t at = viewerHtml.find(kPlaceholder, from);
    if (at == std::string_view::npos) break;
    page.append(viewerHtml.substr(from, at - from));
    page.append(key);
    from = at + kPlaceholder.size();
  }
  // The text after the last placeholder, or the whole template when it has none.
  page.append(viewerHtml.substr(from));
  return page;
}

std::string partyFullPage() {
  return R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Fizzmoot</title>
<style>
html, body { height: 100%; margin: 0; }
body { background: #000; color: #3f3; font: 18px/1.5 ui-monospace, "DejaVu Sans Mono", Menlo, monospace;
       display: flex; align-items: center; justify-content: center; text-align: center; padding: 1em;
       box-sizing: border-box; }
</style>
</head>
<body>
<p>Sorry, the party is full.<br>Try again later.</p>
</body>
</html>
)";
}

}  // namespace fz
