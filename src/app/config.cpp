/*
 * Converts the configuration to and from JSON, checks it and normalises it. to_json writes every
 * setting, but leaves out no_sandbox when false and the two host names when they are the defaults.
 * decodeConfig reads key by key over an existing Config, keeping the first problem and carrying
 * on. checkConfig checks the host names, and kbps with nearestBitrate turn bit-rate text into an
 * offered rate. loadConfig decodes the party's "config" setting and then clamps Position and snaps
 * Bitrate; saveConfig writes it back.
 */
#include "app/config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "store/party.h"

namespace fz {

void to_json(Json& j, const Number& n) {
  j = n.value;
}

// Numbers are taken as they are. A string must parse as a whole: "2.5" gives 2.5, while " 2",
// "2x", "" and "inf" give 0. Any other JSON type throws.
void from_json(const Json& j, Number& n) {
  if (j.is_number()) {
    n.value = j.get<double>();
    return;
  }
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod would skip leading whitespace itself, so a leading blank is refused explicitly.
    bool whole = !s.empty() && end == s.c_str() + s.size() &&
                 !std::isspace(static_cast<unsigned char>(s[0]));
    n.value = whole && std::isfinite(v) ? v : 0;
    return;
  }
  throw std::invalid_argument("a number must be a JSON number or a string");
}

void to_json(Json& j, const Config& cfg) {
  j = Json::object();
  j["open_router_ports"] = cfg.OpenRouterPorts;
  j["bitrate"] = cfg.Bitrate;
  j["preset"] = cfg.Preset;
  j["skip"] = cfg.Skip;
  j["countdown"] = cfg.Countdown;
  j["cache_gb"] = cfg.CacheGB;
  j["check_updates"] = cfg.CheckUpdates;
  j["install_updates"] = cfg.InstallUpdates;
  j["notify"] = cfg.Notify;
  j["welcomed"] = cfg.Welcomed;
  j["max_viewers"] = cfg.MaxViewers;
  // These are written only when they differ from the defaults; reading text without them yields
  // the same values.
  if (cfg.NoSandbox) j["no_sandbox"] = true;
  if (cfg.StunHost != kDefaultStunHost) j["stun_host"] = cfg.StunHost;
  if (cfg.TunnelDomain != kDefaultTunnelDomain) j["tunnel_domain"] = cfg.TunnelDomain;
  j["queue"] = cfg.Queue;
  j["position"] = cfg.Position;
}

namespace {

template <class T>
void take(const Json& j, const char* key, T& field, std::string& error) {
  // A missing key leaves the field as it was.
  auto it = j.find(key);
  if (it == j.end()) return;
  try {
    if constexpr (!std::is_same_v<T, Number>) {
      // A null skips other fields, but for Number it reaches from_json, which throws, and the
      // error is recorded.
      if (it->is_null()) return;
    }
    T value = it->get<T>();
    field = std::move(value);
  } catch (const std::exception& e) {
    // Only the first problem is kept; later keys are still read.
    if (error.empty()) error = std::string(key) + ": " + e.what();
  }
}

void takeQueue(const Json& j, std::vector<Item>& queue, std::string& error) {
  auto it = j.find("queue");
  if (it == j.end()) return;
  // A null queue empties it; a non-list queue is reported and left as it was.
  if (it->is_null()) {
    queue.clear();
    return;
  }
  if (!it->is_array()) {
    if (error.empty()) error = "queue: must be a list";
    return;
  }
  queue.clear();
  for (const Json& entry : *it) {
    Item item;
    std::string problem = decodeItem(entry, item);
    if (!problem.empty() && error.empty()) error = "queue: " + problem;
    // Entries that aren't objects are dropped; an object is kept even when decodeItem reported a
    // problem with it.
    if (entry.is_object()) queue.push_back(std::move(item));
  }
}

}  // namespace

std::string decodeConfig(const Json& j, Config& cfg) {
  if (!j.is_object()) return "the settings must be a JSON object";
  std::string error;
  take(j, "open_router_ports", cfg.OpenRouterPorts, error);
  take(j, "bitrate", cfg.Bitrate, error);
  take(j, "preset", cfg.Preset, error);
  take(j, "skip", cfg.Skip, error);
  take(j, "countdown", cfg.Countdown, error);
  take(j, "cache_gb", cfg.CacheGB, error);
  take(j, "check_updates", cfg.CheckUpdates, error);
  take(j, "install_updates", cfg.InstallUpdates, error);
  take(j, "notify", cfg.Notify, error);
  take(j, "welcomed", cfg.Welcomed, error);
  take(j, "max_viewers", cfg.MaxViewers, error);
  take(j, "no_sandbox", cfg.NoSandbox, error);
  take(j, "stun_host", cfg.StunHost, error);
  take(j, "tunnel_domain", cfg.TunnelDomain, error);
  takeQueue(j, cfg.Queue, error);
  take(j, "position", cfg.Position, error);
  return error;
}

namespace {

// A DNS name of letters, digits and hyphens between dots: no blanks, scheme, port or path.
bool hostName(const std::string& name) {
  // A name has at most 253 characters in all, and each label at most 63.
  if (name.empty() || name.size() > 253) return false;
  size_t label = 0;
  // The loop runs to one past the end, so the last label is checked too. "a..b" fails on an empty
  // label, "-a.b" fails on a leading hyphen, and "host:3478" fails on the ':'.
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '.') {
      if (label == 0 || label > 63 || name[i - 1] == '-' || name[i - label] == '-') return false;
      label = 0;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) && c != '-') return false;
    ++label;
  }
  return true;
}

}  // namespace

std::string checkConfig(const Config& cfg) {
  if (!hostName(cfg.StunHost))
    return "stun_host must be a host name alone, such as stun.cloudflare.com";
  if (!hostName(cfg.TunnelDomain))
    return "tunnel_domain must be a domain name alone, such as trycloudflare.com";
  return "";
}

// The text is lower-cased and trimmed; only digits and dots are kept and parsed. The unit comes
// from the last character: "1.5m" gives 1500, "800000" gives 800, and "1.2.3" or "abc" give 0.
int kbps(const std::string& text) {
  std::string lowered;
  for (unsigned char c : text)
    lowered += static_cast<char>(std::tolower(c));
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  lowered.erase(lowered.begin(), std::find_if(lowered.begin(), lowered.end(), notSpace));
  lowered.erase(std::find_if(lowered.rbegin(), lowered.rend(), notSpace).base(), lowered.end());
  std::string digits;
  for (char c : lowered)
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') digits += c;
  char* end = nullptr;
  double n = std::strtod(digits.c_str(), &end);
  if (digits.empty() || end != digits.c_str() + digits.size() || !std::isfinite(n)) n = 0;
  double k;
  if (!lowered.empty() && lowered.back() == 'm') {
    k = n * 1000;
  } else if (!lowered.empty() && lowered.back() == 'k') {
    k = n;
  } else {
    k = n / 1000;
  }
  // Capped at INT_MAX so the cast to int stays defined.
  if (k >= 2147483647.0) return 2147483647;
  return static_cast<int>(k);
}

// The comparison uses <=, so on a tie the later, larger rate wins. 2000 is 500 from both 1500 and
// 2500 and gives 2500, while 1950 gives 1500.
int nearestBitrate(int k) {
  if (k < 1) return 2500;
  int best = kOfferedBitrates[0];
  for (int offered : kOfferedBitrates)
    if (std::abs(offered - k) <= std::abs(best - k)) best = offered;
  return best;
}

Config loadConfig(Party* party) {
  Config cfg;
  if (party) {
    if (auto saved = party->setting("config")) {
      // Parsing doesn't throw here: unreadable text leaves the defaults, and any decode problem is
      // ignored.
      Json j = Json::parse(*saved, nullptr, false);
      if (!j.is_discarded()) decodeConfig(j, cfg);
    }
  }
  cfg.Position = std::clamp<int64_t>(cfg.Position, 0, static_cast<int64_t>(cfg.Queue.size()));
  // The bit rate is snapped to an offered one: "3M" gives 3000, which is nearest 2500, so "2500k"
  // is stored.
  cfg.Bitrate = std::to_string(nearestBitrate(kbps(cfg.Bitrate))) + "k";
  return cfg;
}

void saveConfig(Party* party, const Config& cfg) {
  if (!party) return;
  try {
    // Saved compact, with no indent.
    party->setSetting("config", Json(cfg).dump(-1, ' ', false, Json::error_handler_t::replace));
  } catch (const Json::exception&) {
    // Text that isn't UTF-8 can't be written as JSON; the last good save stays.
  }
}

}  // namespace fz
