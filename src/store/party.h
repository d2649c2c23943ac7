// The party file: one SQLite database holding everything kept between runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;

namespace fz {

// Bytes bound as a BLOB (a plain std::string binds as TEXT).
struct Blob {
  std::string bytes;
};

// One statement argument: absent (NULL), an integer, a real, text or bytes.
using SqlArg = std::variant<std::monostate, int64_t, double, std::string, Blob>;

class Party;

struct OpenedParty {
  std::shared_ptr<Party> party;  // none on failure
  std::string error;
};

// Opens or creates the party file; an empty passcode opens it unsealed.
OpenedParty openParty(const std::string& path, const std::string& passcode);

// A connection to the party file with its pragmas run and its tables made, or why not
// ("that's not the passcode" when the passcode doesn't decipher it).
struct Connection {
  sqlite3* conn = nullptr;  // the caller's to close
  std::string error;
};
Connection connect(const std::string& path, const std::string& passcode);

class Party {
 public:
  ~Party();
  Party(const Party&) = delete;
  Party& operator=(const Party&) = delete;

  const std::string& path() const { return path_; }
  bool sealed() const;

  // Closes the connection; later statements fail as on a closed party.
  void close();

  // Runs a statement to completion. Returns an error text, empty on success.
  std::string exec(std::string_view statement, const std::vector<SqlArg>& args = {});

  // The first column of the first row, copied out; nothing on no row, an error or a closed party.
  std::optional<std::string> one(std::string_view statement, const std::vector<SqlArg>& args = {});

  // Every value of the first column, copied out.
  std::vector<std::string> column(std::string_view statement, const std::vector<SqlArg>& args = {});

  // Activity state kept under a name.
  std::optional<std::string> Load(const std::string& name);
  std::string Save(const std::string& name, const std::string& bytes);

  std::optional<std::string> setting(const std::string& key);
  std::string setSetting(const std::string& key, const std::string& bytes);

  // Stored pictures; an existing id keeps its first content.
  std::string putPicture(const std::string& id, const std::string& mime, const std::string& bytes);
  // A stored picture's media type and bytes.
  std::optional<std::pair<std::string, std::string>> picture(const std::string& id);
  // Deletes every stored picture that no kept state refers to ("asset:" and its id), then
  // gives the space back when anything went. The number deleted; 0 on a closed party.
  size_t prunePictures();

  // Takes in the files of the older data folder.
  std::string importOld(const std::string& folder);

  // Rewrites the whole file sealed under `passcode` (unsealed when empty) and goes on with
  // it; an error text. Until the new file has taken the old one's place, a failure leaves
  // the party open and unchanged; after it, the party is closed.
  std::string reseal(const std::string& passcode);
  // Whether `passcode` opens the party file (on a connection of its own, closed again).
  bool passcodeIs(const std::string& passcode) const;

 private:
  friend OpenedParty openParty(const std::string& path, const std::string& passcode);
  Party(std::string path, sqlite3* conn, bool sealed);
  std::vector<std::string> columnLocked(std::string_view statement,
                                        const std::vector<SqlArg>& args);
  std::string execLocked(std::string_view statement, const std::vector<SqlArg>& args);

  mutable std::mutex mu_;
  std::string path_;
  sqlite3* conn_ = nullptr;  // owned; null once closed
  bool sealed_ = false;
};

// The party file in the data folder, and the older data folder taken in once.
std::string partyPath();
std::string oldDataDir();

// Escapes a path or passcode for a SQLite URI name.
std::string uriEscape(std::string_view text);

// Seconds since 1970 in whole milliseconds, as kept in the tables.
double now();

}  // namespace fz
