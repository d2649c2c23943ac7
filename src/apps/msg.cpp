/*
 * Holds one command object and reads typed members from it. get finds a member, and each accessor
 * checks its type before converting it. A member that is missing or of another type gives empty
 * text, an empty list or nothing.
 */
#include "apps/msg.h"

#include <algorithm>
#include <cmath>

#include "util/utf8.h"

namespace fz::apps {

Msg::Msg(Json value) {
  // Any other value leaves value_ as the empty object, so find works on every message.
  if (value.is_object()) value_ = std::move(value);
}

const Json* Msg::get(std::string_view key) const {
  auto found = value_.find(key);
  return found == value_.end() ? nullptr : &*found;
}

std::string Msg::Kind() const {
  const Json* value = get("kind");
  return value && value->is_string() ? value->get<std::string>() : "";
}

std::string Msg::Str(std::string_view key, size_t max) const {
  const Json* value = get(key);
  if (!value || !value->is_string()) return "";
  return cut(value->get_ref<const std::string&>(), max);
}

std::optional<double> Msg::Num(std::string_view key, double lo, double hi) const {
  const Json* value = get(key);
  if (!value || !value->is_number()) return std::nullopt;
  double number = value->get<double>();
  if (std::isnan(number)) return std::nullopt;
  // Example: with lo 0 and hi 1, Num turns 5 into 1 and -2 into 0, where Int would return nothing.
  return std::clamp(number, lo, hi);
}

std::optional<int64_t> Msg::Int(std::string_view key, int64_t lo, int64_t hi) const {
  const Json* value = get(key);
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) {
    uint64_t number = value->get<uint64_t>();
    // A negative hi admits no unsigned value. Checking before the cast keeps large unsigned values
    // from wrapping to negatives.
    if (hi < 0 || number > static_cast<uint64_t>(hi)) return std::nullopt;
    int64_t whole = static_cast<int64_t>(number);
    return whole >= lo ? std::optional(whole) : std::nullopt;
  }
  if (value->is_number_integer()) {
    int64_t whole = value->get<int64_t>();
    return whole >= lo && whole <= hi ? std::optional(whole) : std::nullopt;
  }
  if (value->is_number_float()) {
    double number = value->get<double>();
    // Compared as reals first, so that no real outside the bounds is turned into an integer.
    if (!std::isfinite(number) || number != std::trunc(number)) return std::nullopt;
    if (number < static_cast<double>(lo) || number > static_cast<double>(hi)) return std::nullopt;
    // Even within lo..hi, a magnitude at or past 9.2e18 is refused, since int64 ends near 9.22e18
    // and casting beyond it is undefined.
    if (std::fabs(number) >= 9.2e18) return std::nullopt;
    int64_t whole = static_cast<int64_t>(number);
    return whole >= lo && whole <= hi ? std::optional(whole) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<bool> Msg::Bool(std::string_view key) const {
  const Json* value = get(key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::vector<std::string> Msg::Strs(std::string_view key, size_t max) const {
  std::vector<std::string> texts;
  const Json* value = get(key);
  if (!value || !value->is_array()) return texts;
  for (const Json& element : *value) {
    if (element.is_string()) texts.push_back(cut(element.get_ref<const std::string&>(), max));
  }
  return texts;
}

std::string cut(std::string_view text, size_t max) {
  // Trimming comes first, so leading and trailing white space does not count toward max.
  return cutCodePoints(trimSpace(text), max);
}

}  // namespace fz::apps
