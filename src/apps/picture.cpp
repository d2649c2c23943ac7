/*
 * Converts a Picture to JSON, leaving out `at` and `title` when they are unset.
 */
#include "apps/picture.h"

namespace fz::apps {

Json toJson(const Picture& picture) {
  Json json{{"ref", picture.Ref}, {"w", picture.W}, {"h", picture.H}};
  if (picture.At != 0) json["at"] = picture.At;
  if (!picture.Title.empty()) json["title"] = picture.Title;
  return json;
}

}  // namespace fz::apps
