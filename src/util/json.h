// The JSON type used throughout: objects keep their members in the order written.
#pragma once

#include <nlohmann/json.hpp>

namespace fz {
using Json = nlohmann::ordered_json;
}  // namespace fz
