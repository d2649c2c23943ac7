// The saved configuration: the host's settings, the play queue and its position.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/item.h"
#include "util/json.h"

namespace fz {

class Party;

// A real number that reads from JSON as a number or as a decimal string.
struct Number {
  double value = 0;
  Number() = default;
  Number(double v) : value(v) {}
  operator double() const { return value; }
};

void to_json(Json& j, const Number& n);
void from_json(const Json& j, Number& n);  // throws std::invalid_argument for other values

inline constexpr const char* kDefaultStunHost = "stun.cloudflare.com";
inline constexpr const char* kDefaultTunnelDomain = "trycloudflare.com";

struct Config {
  bool OpenRouterPorts = true;
  std::string Bitrate = "2500k";
  std::string Preset = "veryfast";
  Number Skip = 0;
  Number Countdown = 10;
  Number CacheGB = 20;
  bool CheckUpdates = true;
  bool InstallUpdates = true;
  bool Notify = true;
  bool Welcomed = false;
  Number MaxViewers = 10;
  bool NoSandbox = false;
  std::string StunHost = kDefaultStunHost;          // the STUN server used with a tunnel
  std::string TunnelDomain = kDefaultTunnelDomain;  // the quick tunnels' domain
  std::vector<Item> Queue;
  int64_t Position = 0;
};

inline constexpr std::array<int, 5> kOfferedBitrates = {800, 1500, 2500, 4000, 6000};
inline constexpr std::array<const char*, 6> kOfferedPresets = {"ultrafast", "superfast", "veryfast",
                                                               "faster",    "fast",      "medium"};

void to_json(Json& j, const Config& cfg);

// Reads a configuration over `cfg`, key by key; keys of the wrong type are skipped.
// Returns the first problem met, empty when there was none.
std::string decodeConfig(const Json& j, Config& cfg);

// Whether the settings hold what the program can use: empty, or the sentence to show.
std::string checkConfig(const Config& cfg);

// The bit rate text in kbit/s: "3M" is 3000, "2500k" 2500, "800000" 800.
int kbps(const std::string& text);

// The offered bit rate nearest to k kbit/s (the larger on a tie); 2500 for k < 1.
int nearestBitrate(int k);

// The saved configuration of the party, over the defaults; the defaults without one.
Config loadConfig(Party* party);

// Saves the configuration into the party; nothing without one. Errors are ignored.
void saveConfig(Party* party, const Config& cfg);

}  // namespace fz
