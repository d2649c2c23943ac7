/*
 * Converts subtitle settings to and from JSON; from_json resets to defaults first, so anything but
 * an object yields the defaults, and burn is written only when set.
 */
#include "media/subs_settings.h"

#include "media/json_fields.h"

namespace fz {

void to_json(Json& j, const SubsSettings& s) {
  j = Json::object();
  j["mode"] = s.Mode;
  if (!s.Burn.empty()) j["burn"] = s.Burn;
  j["offset"] = s.Offset;
  j["files"] = s.Files;
}

void from_json(const Json& j, SubsSettings& s) {
  s = SubsSettings{};
  if (!j.is_object()) return;
  readField(j, "mode", s.Mode);
  readField(j, "burn", s.Burn);
  readField(j, "offset", s.Offset);
  readField(j, "files", s.Files);
}

}  // namespace fz
