// What one line of cloudflared's output tells the host: the quick tunnel's address, that a
// connection registered, and what is worth logging.
#pragma once

#include <string>
#include <string_view>

namespace fz {

struct CloudflaredLine {
  std::string url;          // "https://<label>.<domain>", or empty
  bool registered = false;  // "Registered tunnel connection"
  std::string log;          // the line for the host's log, or empty
};

// The first tunnel address in the line: "https://" + one label of lower-case letters,
// digits and hyphens + "." + the quick-tunnel domain. The service's own "api" host is
// never taken.
CloudflaredLine readCloudflaredLine(std::string_view line, std::string_view domain);

}  // namespace fz
