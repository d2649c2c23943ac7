// The two HTML pages the service writes itself: the guest page and the party-full page.
#pragma once

#include <string>
#include <string_view>

namespace fz {

// viewer.html with every "{{KEY}}" replaced by the party key.
std::string guestPage(std::string_view viewerHtml, std::string_view key);

// The small page answered with 503 while the party is full.
std::string partyFullPage();

}  // namespace fz
