// The data route's answer from Datasette's: the headers a proxy may pass, and the same-page
// script in every HTML page so that everyone's frame stays on the same page.
#pragma once

#include <string>

#include "web/data_bridge.h"

namespace fz {

// What the data route writes.
struct DataReply {
  int status = 200;
  HeaderList headers;
  std::string body;
};

// "Datasette couldn't answer: " + why.
inline constexpr const char* kDataFailed = "Datasette couldn't answer: ";
inline constexpr const char* kNoPython =
    "Databases are looked through with Datasette, and this build of Fizzmoot has no Python for "
    "it (scripts/setup.sh).";

// The reply of a decoded answer: its headers less Connection, Content-Length and
// Transfer-Encoding; an HTML body gets the same-page script before its last "</body>" (or at
// its end). A body that is no Base64 gives 502.
DataReply dataReply(const DataAnswer& answer, const std::string& base);

// The same-page script for the base path, in its <script> element.
std::string samePageScript(const std::string& base);

// The request headers passed to Datasette: Accept, Accept-Language, Cookie, User-Agent.
bool passedRequestHeader(std::string_view name);

}  // namespace fz
