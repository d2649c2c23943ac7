/*
 * Decides at start-up whether the party file is sealed, and otherwise opens it without a passcode,
 * bringing in the older data folder when the file is new. Failures are logged and leave the
 * application running with no party.
 */
#include "store/opening.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fz {

bool partySealed(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char head[16];
  in.read(head, sizeof head);
  std::streamsize got = in.gcount();
  if (got <= 0) return false;
  static const char kHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                   'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
  // Only the bytes read are compared, so a file shorter than 16 bytes that begins like SQLite's
  // header also counts as unsealed.
  return std::memcmp(head, kHeader, static_cast<size_t>(got)) != 0;
}

PartyAtStart openTheParty(const std::string& path, const std::string& oldFolder,
                          const Logger& log) {
  if (partySealed(path)) return {nullptr, true};
  std::error_code ec;
  // Checked before opening because openParty creates the file; a check that fails counts as
  // missing.
  bool existed = std::filesystem::exists(path, ec);
  OpenedParty opened = openParty(path, "");
  if (!opened.party) {
    log("The party file won't open (" + opened.error + "); nothing will be kept this time.");
    return {nullptr, false};
  }
  if (!existed) {
    if (std::string err = opened.party->importOld(oldFolder); !err.empty())
      log("Couldn't take in Lanternby's files: " + err);
  }
  return {opened.party, false};
}

}  // namespace fz
