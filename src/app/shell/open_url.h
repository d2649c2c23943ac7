// Opening a web address in the user's browser with xdg-open.
#pragma once

#include <string>

namespace fz {

// Starts `xdg-open URL` (no shell in between) and does not wait for it. Only http and
// https addresses are opened. The error, or empty when xdg-open was started.
std::string openWithXdgOpen(const std::string& url);

// Where a program is found on PATH; empty when it is not.
std::string findOnPath(const std::string& program);

}  // namespace fz
