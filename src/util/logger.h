// Where a component sends its log lines.
#pragma once

#include <functional>
#include <string>

namespace fz {

using Logger = std::function<void(const std::string&)>;

}  // namespace fz
