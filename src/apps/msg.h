// A guest page's command to one activity session, decoded from JSON, with the accessors that
// activities read their arguments through. Every accessor treats a missing or wrong-typed
// member as absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace fz::apps {

class Msg {
 public:
  Msg() = default;
  // Anything but an object reads as an empty message.
  explicit Msg(Json value);

  // The command word: "kind" when it is text, else empty.
  std::string Kind() const;
  // The member when it is text, else empty; trimmed and cut to `max` code points.
  std::string Str(std::string_view key, size_t max) const;
  // A number that is not NaN, clamped into lo..hi; nothing for anything else.
  std::optional<double> Num(std::string_view key, double lo, double hi) const;
  // A whole number within lo..hi; nothing for fractions, texts and numbers out of range.
  std::optional<int64_t> Int(std::string_view key, int64_t lo, int64_t hi) const;
  // A boolean member; nothing for anything else.
  std::optional<bool> Bool(std::string_view key) const;
  // The text elements of a list member, each trimmed and cut to `max` code points; other
  // elements are skipped. Empty when the member is no list.
  std::vector<std::string> Strs(std::string_view key, size_t max) const;
  // The raw member, or null when absent.
  const Json* get(std::string_view key) const;

  const Json& json() const { return value_; }

 private:
  Json value_ = Json::object();
};

// Trims white space at both ends, then keeps at most `max` Unicode code points (of UTF-8
// text, as JSON decoding gives).
std::string cut(std::string_view text, size_t max);

}  // namespace fz::apps
