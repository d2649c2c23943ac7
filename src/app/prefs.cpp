/*
 * Converts the preferences to and from JSON for the window page and checks the editable settings
 * against their ranges. to_json writes every field, including read-only ones such as the cache,
 * accounts, update status and sound. from_json first resets to defaults and then reads only the
 * editable members, so read-only values the page sends back are dropped. checkPrefs then returns
 * the first setting out of range, or an empty string.
 */
#include "app/prefs.h"

#include <algorithm>

#include "app/config.h"

namespace fz {

void to_json(Json& j, const Account& a) {
  j = Json{{"site", a.Site}, {"user", a.User}};
}

void to_json(Json& j, const UpdateStatus& u) {
  j = Json{{"version", u.Version}, {"state", u.State}, {"latest", u.Latest},
           {"text", u.Text},       {"ready", u.Ready}, {"busy", u.Busy}};
}

void to_json(Json& j, const Prefs& p) {
  j = Json::object();
  j["countdown"] = p.Countdown;
  j["skip"] = p.Skip;
  j["bitrate"] = p.Bitrate;
  j["preset"] = p.Preset;
  j["openRouterPorts"] = p.OpenRouterPorts;
  j["maxViewers"] = p.MaxViewers;
  j["cacheGB"] = p.CacheGB;
  j["cache"] = p.Cache;
  j["accounts"] = p.Accounts;
  j["sealed"] = p.Sealed;
  j["checkUpdates"] = p.CheckUpdates;
  j["installUpdates"] = p.InstallUpdates;
  j["notify"] = p.Notify;
  j["update"] = p.Update;
  j["soundFor"] = p.SoundFor;
  j["sound"] = p.Sound;
}

namespace {

// Copies the value only when the key is present and not null, so a missing or null key leaves the
// field at whatever it already held.
template <class T>
void take(const Json& j, const char* key, T& field) {
  auto it = j.find(key);
  if (it != j.end() && !it->is_null()) it->get_to(field);
}

}  // namespace

void from_json(const Json& j, Prefs& p) {
  if (!j.is_object()) throw std::invalid_argument("the preferences must be an object");
  // Resetting first means every field not read below ends at its Prefs default instead of keeping
  // an older value.
  p = Prefs{};
  take(j, "countdown", p.Countdown);
  take(j, "skip", p.Skip);
  take(j, "bitrate", p.Bitrate);
  take(j, "preset", p.Preset);
  take(j, "openRouterPorts", p.OpenRouterPorts);
  take(j, "maxViewers", p.MaxViewers);
  take(j, "cacheGB", p.CacheGB);
  take(j, "checkUpdates", p.CheckUpdates);
  take(j, "installUpdates", p.InstallUpdates);
  take(j, "notify", p.Notify);
}

std::string checkPrefs(const Prefs& p) {
  // Both bounds are inclusive, so a countdown of exactly 0 or 600 passes.
  auto within = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
  if (!within(p.Countdown, 0, 600)) return "The countdown is from 0 to 600 seconds";
  if (!within(p.Skip, 0, 600)) return "The first movie starts from 0 to 600 minutes in";
  // A bitrate passes only when nearestBitrate gives back that same value.
  if (nearestBitrate(p.Bitrate) != p.Bitrate) return "That isn't a bandwidth Fizzmoot offers";
  // Presets are compared by string content against each entry of kOfferedPresets.
  if (std::find_if(kOfferedPresets.begin(), kOfferedPresets.end(),
                   [&](const char* preset) { return p.Preset == preset; }) == kOfferedPresets.end())
    return "That isn't an encoding effort Fizzmoot knows";
  if (!within(p.MaxViewers, 0, 1000)) return "Guests are from 0 (no limit) to 1000";
  if (!within(p.CacheGB, 0, 100000)) return "The cache is from 0 (no limit) to 100,000 GB";
  return "";
}

}  // namespace fz
