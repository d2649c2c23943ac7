// Opening the party file when the application starts.
#pragma once

#include <memory>
#include <string>

#include "store/party.h"
#include "util/logger.h"

namespace fz {

// Whether the file's first bytes are not SQLite's header (a sealed party).
// A missing, unreadable or empty file is not sealed.
bool partySealed(const std::string& path);

struct PartyAtStart {
  std::shared_ptr<Party> party;  // none when locked or when the file won't open
  bool locked = false;           // sealed, waiting for its passcode
};

// Opens the party file unsealed, or starts locked when it is sealed. A new file
// takes in the older data folder.
PartyAtStart openTheParty(const std::string& path, const std::string& oldFolder, const Logger& log);

}  // namespace fz
