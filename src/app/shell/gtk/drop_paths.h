// The local files named by a drop's URI list.
#pragma once

#include <string>
#include <vector>

namespace fz {

// The paths of the "file:" URIs of this machine, in order; other URIs are left out.
std::vector<std::string> localPathsOf(const std::vector<std::string>& uris);

}  // namespace fz
