// Reading the members of saved records: a missing member, or one of another type, leaves
// the field as it was.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "util/json.h"

namespace fz {

inline void readField(const Json& j, const char* key, std::string& field) {
  auto it = j.find(key);
  if (it != j.end() && it->is_string()) field = it->get<std::string>();
}

inline void readField(const Json& j, const char* key, bool& field) {
  auto it = j.find(key);
  if (it != j.end() && it->is_boolean()) field = it->get<bool>();
}

inline void readField(const Json& j, const char* key, double& field) {
  auto it = j.find(key);
  if (it != j.end() && it->is_number() && std::isfinite(it->get<double>()))
    field = it->get<double>();
}

inline void readField(const Json& j, const char* key, int& field) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number()) return;
  double value = it->get<double>();
  if (std::isfinite(value) && value >= -2147483648.0 && value <= 2147483647.0)
    field = static_cast<int>(value);
}

// A list of texts; members that are not texts are skipped.
inline void readField(const Json& j, const char* key, std::vector<std::string>& field) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return;
  field.clear();
  for (const Json& item : *it) {
    if (item.is_string()) field.push_back(item.get<std::string>());
  }
}

}  // namespace fz
