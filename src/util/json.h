// The JSON type used throughout: objects keep their members in the order written.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace fz {

using Json = nlohmann::ordered_json;

// Compact JSON; invalid UTF-8 in strings (a file name, say) becomes U+FFFD rather than an
// exception.
inline std::string encodeJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace fz
