// How a queue entry uses its subtitles.
#pragma once

#include <string>
#include <vector>

#include "util/json.h"

namespace fz {

struct SubsSettings {
  std::string Mode = "off";        // "off", "viewers" or "burn"
  std::string Burn;                // key of the track to burn in
  double Offset = 0;               // seconds added to every subtitle time
  std::vector<std::string> Files;  // subtitle files attached by dropping them
  bool operator==(const SubsSettings&) const = default;
};

void to_json(Json& j, const SubsSettings& s);
void from_json(const Json& j, SubsSettings& s);

}  // namespace fz
