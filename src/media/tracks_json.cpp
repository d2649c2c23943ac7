// The saved form of sound and subtitle tracks.
#include "media/json_fields.h"
#include "media/tracks.h"

namespace fz {

void to_json(Json& j, const AudioTrack& t) {
  j = Json::object();
  j["index"] = t.Index;
  j["lang"] = t.Lang;
  j["default"] = t.Default;
}

void from_json(const Json& j, AudioTrack& t) {
  t = AudioTrack{};
  if (!j.is_object()) return;
  readField(j, "index", t.Index);
  readField(j, "lang", t.Lang);
  readField(j, "default", t.Default);
}

void to_json(Json& j, const Track& t) {
  j = Json::object();
  j["key"] = t.Key;
  j["kind"] = t.Kind;
  if (t.Index != 0) j["index"] = t.Index;
  if (!t.Codec.empty()) j["codec"] = t.Codec;
  if (!t.Path.empty()) j["path"] = t.Path;
  j["lang"] = t.Lang;
  j["label"] = t.Label;
  j["text"] = t.Text;
}

void from_json(const Json& j, Track& t) {
  t = Track{};
  if (!j.is_object()) return;
  readField(j, "key", t.Key);
  readField(j, "kind", t.Kind);
  readField(j, "index", t.Index);
  readField(j, "codec", t.Codec);
  readField(j, "path", t.Path);
  readField(j, "lang", t.Lang);
  readField(j, "label", t.Label);
  readField(j, "text", t.Text);
}

}  // namespace fz
