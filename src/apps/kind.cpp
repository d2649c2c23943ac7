/*
 * Maps a kind to the script its page loads: the seven document kinds share "office", and every
 * other kind uses its own name.
 */
#include "apps/kind.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace fz::apps {
namespace {

constexpr std::array<std::string_view, 7> kDocumentKinds = {
    "write", "outline", "deck", "sheet", "diagram", "draw", "pinboard"};

}  // namespace

std::string Kind::Script() const {
  bool document =
      std::find(kDocumentKinds.begin(), kDocumentKinds.end(), Name) != kDocumentKinds.end();
  return document ? "office" : Name;
}

}  // namespace fz::apps
