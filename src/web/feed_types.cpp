/*
 * Converts feed values into the JSON shapes guests receive, and derives the short key that names
 * what is playing.
 */
#include "web/feed_types.h"

#include <openssl/sha.h>

namespace fz {

Json cueJson(const Cue& cue) {
  return Json::array({cue.Start, cue.End, cue.Text});
}

Json trackJson(const SubTrack& track) {
  return Json{
      {"id", track.ID}, {"label", track.Label}, {"lang", track.Lang}, {"default", track.Default}};
}

Json scheduleRowJson(const ScheduleRow& row) {
  Json json{{"title", row.title}, {"duration", row.duration}};
  // start and pages are always present (null when unknown), while data appears only when true.
  json["start"] = row.start ? Json(*row.start) : Json(nullptr);
  json["pages"] = row.pages ? Json(*row.pages) : Json(nullptr);
  if (row.data) json["data"] = true;
  json["cc"] = row.cc;
  return json;
}

// The key is the first 8 bytes of the path's SHA-256 as 16 lowercase hex digits, high nibble
// first.
std::string playingKey(const std::string& path) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(path.data()), path.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 8; ++i) {
    key += kHex[digest[i] >> 4];
    key += kHex[digest[i] & 15];
  }
  return key;
}

}  // namespace fz
