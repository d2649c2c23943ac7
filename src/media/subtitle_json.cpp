// The JSON forms guests receive: cues as arrays, offered tracks without their cues.
#include "media/cue.h"
#include "media/sub_track.h"

namespace fz {

void to_json(Json& j, const Cue& cue) {
  j = Json::array({cue.Start, cue.End, cue.Text});
}

void to_json(Json& j, const SubTrack& track) {
  j = Json::object();
  j["id"] = track.ID;
  j["label"] = track.Label;
  j["lang"] = track.Lang;
  j["default"] = track.Default;
}

}  // namespace fz
