#include "store/party.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "store/picture_refs.h"
#include "store/pictures.h"
#include "store/seal/sealed_layer.h"
#include "util/dirs.h"
#include "util/json.h"
#include "util/rfc3339.h"

namespace fz {
namespace fs = std::filesystem;

namespace {

// Every table is created only when missing, so running this on each open leaves existing data
// alone; kept.saved and pictures.added hold seconds from now().
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS meta     (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value BLOB);
CREATE TABLE IF NOT EXISTS kept     (name TEXT PRIMARY KEY, value BLOB, saved REAL);
CREATE TABLE IF NOT EXISTS pictures (id TEXT PRIMARY KEY, mime TEXT, bytes BLOB, added REAL);)";

// connect runs these right after the key, so their failure is where it first checks for a wrong
// passcode.
const char* const kPragmas = "PRAGMA temp_store = memory; PRAGMA journal_mode = DELETE;";

std::string engineError(sqlite3* conn) {
  // sqlite3_open_v2 leaves the handle null only when it couldn't allocate one, hence the fixed
  // text.
  return conn ? sqlite3_errmsg(conn) : "out of memory";
}

// Makes the folder and its missing parents, each with permissions 0700.
std::string makeFolders(const fs::path& folder) {
  // Recursion climbs to the first folder that exists and creates downwards: for /a/b/c with only
  // /a present it makes /a/b then /a/b/c. A relative path stops at the empty parent, and a failure
  // to set permissions is ignored.
  if (folder.empty()) return "";
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return "";
  if (std::string err = makeFolders(folder.parent_path()); !err.empty()) return err;
  // create_directory returns false without an error when the folder appeared meanwhile, which
  // counts as success.
  if (!fs::create_directory(folder, ec) && ec) return ec.message();
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  return "";
}

// Doubles each single quote so the text can sit inside a '...' SQL literal: it's becomes it''s.
std::string doubleQuotes(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

// Binds the arguments in order; kinds it doesn't know are left unbound.
void bind(sqlite3_stmt* st, const std::vector<SqlArg>& args) {
  // SQLite numbers parameters from 1; the index advances even for an unknown kind so later
  // arguments keep their places. SQLITE_TRANSIENT makes SQLite copy the bytes.
  int i = 1;
  for (const SqlArg& a : args) {
    if (auto* n = std::get_if<int64_t>(&a)) {
      sqlite3_bind_int64(st, i, *n);
    } else if (auto* d = std::get_if<double>(&a)) {
      sqlite3_bind_double(st, i, *d);
    } else if (auto* s = std::get_if<std::string>(&a)) {
      sqlite3_bind_text(st, i, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else if (auto* b = std::get_if<Blob>(&a)) {
      sqlite3_bind_blob(st, i, b->bytes.data(), static_cast<int>(b->bytes.size()),
                        SQLITE_TRANSIENT);
    }
    ++i;
  }
}

std::string columnBytes(sqlite3_stmt* st, int col) {
  const void* p = sqlite3_column_blob(st, col);
  int n = sqlite3_column_bytes(st, col);
  // A NULL column gives a null pointer and reads as an empty string, the same as an empty value.
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  // bad() catches a read error during the copy; a file that opens but is empty still yields an
  // empty string.
  if (in.bad()) return std::nullopt;
  return out.str();
}

bool validJson(const std::string& bytes) {
  return Json::accept(bytes);
}

std::string pictureMime(const std::string& extension) {
  if (extension == ".png") return "image/png";
  if (extension == ".jpg") return "image/jpeg";
  if (extension == ".gif") return "image/gif";
  if (extension == ".webp") return "image/webp";
  // Any other extension, .svg included, is taken to be SVG.
  return "image/svg+xml";
}

// Regular files of a folder in name order; none when it can't be read.
std::vector<fs::path> filesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  // A read error ends the listing early, keeping the files found so far; is_regular_file follows
  // symbolic links.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::string partyPath() {
  return dataDir() + "/party.sqlite";
}

std::string oldDataDir() {
  std::string base = configHome();
  // Without a configuration home the folder name is relative to the working directory.
  return base.empty() ? "Lanternby" : base + "/Lanternby";
}

double now() {
  using namespace std::chrono;
  // Millisecond precision as fractional seconds: 12345 ms becomes 12.345.
  auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return static_cast<double>(ms) / 1000.0;
}

std::string uriEscape(std::string_view text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, so each byte of a multibyte character is escaped on its own: é (C3 A9 in
  // UTF-8) becomes %C3%A9, since 0xC3 >> 4 is 12 and 0xC3 & 15 is 3; '/' stays so a path keeps its
  // separators.
  for (unsigned char c : text) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.' || c == '/';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// An empty passcode opens the plain file; any other opens it through the adiantum VFS as a URI and
// sets the key before anything else reads the file. On every failure the half-opened handle is
// closed and a null connection comes back with the reason.
Connection connect(const std::string& path, const std::string& passcode) {
  bool sealed = !passcode.empty();
  if (sealed) {
    // A passcode goes whole into the pragma below, which would end at a zero byte.
    if (passcode.find('\0') != std::string::npos)
      return {nullptr, "a passcode can't hold a zero byte"};
    if (std::string err = seal::registerSealedLayer(); !err.empty()) return {nullptr, err};
  }
  // The path is escaped because a URI filename gives '?', '#' and '%' special meaning.
  std::string name = sealed ? "file:" + uriEscape(path) + "?vfs=adiantum" : path;
  sqlite3* conn = nullptr;
  int rc = sqlite3_open_v2(name.c_str(), &conn,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
  if (rc != SQLITE_OK) {
    std::string err = engineError(conn);
    sqlite3_close(conn);
    return {nullptr, err};
  }
  std::string pragmas = kPragmas;
  if (sealed) pragmas = "PRAGMA textkey = '" + doubleQuotes(passcode) + "';" + pragmas;
  if (sqlite3_exec(conn, pragmas.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    // Only a key that doesn't decipher the file is a wrong passcode; anything else (a file
    // that can't be read, say) says what it is.
    bool notADatabase = (sqlite3_errcode(conn) & 0xff) == SQLITE_NOTADB;
    // The low byte of the extended code is the primary code; SQLITE_NOTADB with a passcode is
    // reported as a wrong passcode, any other failure with SQLite's own message.
    std::string err = sealed && notADatabase ? "that's not the passcode" : engineError(conn);
    sqlite3_close(conn);
    return {nullptr, err};
  }
  // Creating the tables reads the file, so SQLITE_NOTADB here also reads as a wrong passcode, with
  // or without one.
  if (sqlite3_exec(conn, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    bool notADatabase = (sqlite3_errcode(conn) & 0xff) == SQLITE_NOTADB;
    std::string err = notADatabase ? "that's not the passcode" : engineError(conn);
    sqlite3_close(conn);
    return {nullptr, err};
  }
  return {conn, ""};
}

OpenedParty openParty(const std::string& path, const std::string& passcode) {
  // The folder holding the file is made first, with 0700 permissions for each new level.
  if (std::string err = makeFolders(fs::path(path).parent_path()); !err.empty()) return {{}, err};
  Connection opened = connect(path, passcode);
  if (!opened.conn) return {{}, opened.error};
  std::shared_ptr<Party> party(new Party(path, opened.conn, !passcode.empty()));
  // INSERT OR IGNORE leaves an existing 'created' row untouched on later opens, so the first
  // creation time stays; an error here doesn't stop the open.
  party->exec("INSERT OR IGNORE INTO meta VALUES ('created', ?)", {rfc3339Now()});
  return {party, ""};
}

Party::Party(std::string path, sqlite3* conn, bool sealed)
    : path_(std::move(path)), conn_(conn), sealed_(sealed) {}

Party::~Party() {
  close();
}

bool Party::sealed() const {
  std::lock_guard lock(mu_);
  return sealed_;
}

void Party::close() {
  std::lock_guard lock(mu_);
  // sqlite3_close_v2 defers the real close while statements remain unfinalised; nulling conn_
  // makes a second call, and the destructor's, do nothing.
  if (conn_) sqlite3_close_v2(conn_);
  conn_ = nullptr;
}

std::string Party::exec(std::string_view statement, const std::vector<SqlArg>& args) {
  std::lock_guard lock(mu_);
  return execLocked(statement, args);
}

std::string Party::execLocked(std::string_view statement, const std::vector<SqlArg>& args) {
  // After close, or after a reseal whose reconnection failed, every statement gets this error.
  if (!conn_) return "the party is closed";
  sqlite3_stmt* st = nullptr;
  // Only the first statement of the text is prepared; anything after it is ignored.
  if (sqlite3_prepare_v2(conn_, statement.data(), static_cast<int>(statement.size()), &st,
                         nullptr) != SQLITE_OK)
    return engineError(conn_);
  bind(st, args);
  int rc;
  // Result rows are stepped through and discarded; only the final code matters, SQLITE_DONE
  // meaning success.
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  std::string err = rc == SQLITE_DONE ? "" : engineError(conn_);
  sqlite3_finalize(st);
  return err;
}

std::optional<std::string> Party::one(std::string_view statement, const std::vector<SqlArg>& args) {
  std::lock_guard lock(mu_);
  if (!conn_) return std::nullopt;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(conn_, statement.data(), static_cast<int>(statement.size()), &st,
                         nullptr) != SQLITE_OK)
    return std::nullopt;
  bind(st, args);
  std::optional<std::string> value;
  // Only the first row's first column is read; no row gives nothing, while a NULL value gives an
  // empty string.
  if (sqlite3_step(st) == SQLITE_ROW) value = columnBytes(st, 0);
  sqlite3_finalize(st);
  return value;
}

std::vector<std::string> Party::column(std::string_view statement,
                                       const std::vector<SqlArg>& args) {
  std::lock_guard lock(mu_);
  return columnLocked(statement, args);
}

std::vector<std::string> Party::columnLocked(std::string_view statement,
                                             const std::vector<SqlArg>& args) {
  std::vector<std::string> values;
  if (!conn_) return values;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(conn_, statement.data(), static_cast<int>(statement.size()), &st,
                         nullptr) != SQLITE_OK)
    return values;
  bind(st, args);
  // A step error ends the list quietly, returning the rows read so far.
  while (sqlite3_step(st) == SQLITE_ROW)
    values.push_back(columnBytes(st, 0));
  sqlite3_finalize(st);
  return values;
}

std::optional<std::string> Party::Load(const std::string& name) {
  return one("SELECT value FROM kept WHERE name = ?", {name});
}

std::string Party::Save(const std::string& name, const std::string& bytes) {
  // INSERT OR REPLACE overwrites an existing name and stamps the save time.
  return exec("INSERT OR REPLACE INTO kept VALUES (?, ?, ?)", {name, Blob{bytes}, now()});
}

std::optional<std::string> Party::setting(const std::string& key) {
  return one("SELECT value FROM settings WHERE key = ?", {key});
}

std::string Party::setSetting(const std::string& key, const std::string& bytes) {
  return exec("INSERT OR REPLACE INTO settings VALUES (?, ?)", {key, Blob{bytes}});
}

std::string Party::putPicture(const std::string& id, const std::string& mime,
                              const std::string& bytes) {
  // OR IGNORE keeps the first bytes stored for an id; a second put with other bytes changes
  // nothing and still reports success.
  return exec("INSERT OR IGNORE INTO pictures VALUES (?, ?, ?, ?)", {id, mime, Blob{bytes}, now()});
}

std::optional<std::pair<std::string, std::string>> Party::picture(const std::string& id) {
  std::optional<std::string> mime = one("SELECT mime FROM pictures WHERE id = ?", {id});
  if (!mime) return std::nullopt;
  // The mime and the bytes come from separate queries, each taking the lock on its own.
  std::optional<std::string> bytes = one("SELECT bytes FROM pictures WHERE id = ?", {id});
  if (!bytes) return std::nullopt;
  return std::make_pair(std::move(*mime), std::move(*bytes));
}

// The referenced set is gathered under one lock; the deletes then run under a second, inside one
// transaction.
size_t Party::prunePictures() {
  std::vector<std::string> unreferenced;
  {
    std::lock_guard lock(mu_);
    std::set<std::string> referenced;
    for (const std::string& value : columnLocked("SELECT value FROM kept", {}))
      for (std::string& id : referencedPictures(value))
        referenced.insert(std::move(id));
    for (std::string& id : columnLocked("SELECT id FROM pictures", {}))
      if (!referenced.contains(id)) unreferenced.push_back(std::move(id));
  }
  if (unreferenced.empty()) return 0;
  // One transaction for the lot: a commit per row would wait for the disk each time.
  std::lock_guard lock(mu_);
  // If the transaction can't begin, nothing is deleted and 0 is returned.
  if (!execLocked("BEGIN", {}).empty()) return 0;
  size_t deleted = 0;
  for (const std::string& id : unreferenced)
    if (execLocked("DELETE FROM pictures WHERE id = ?", {id}).empty()) ++deleted;
  // If the commit fails the transaction is rolled back and 0 is returned, even though some deletes
  // had succeeded inside it.
  if (!execLocked("COMMIT", {}).empty()) {
    execLocked("ROLLBACK", {});
    return 0;
  }
  // VACUUM rebuilds the file so the freed pages leave it; its error is ignored.
  execLocked("VACUUM", {});
  return deleted;
}

// A missing folder does nothing and returns empty. Unreadable files and invalid JSON are skipped,
// and errors writing into the party are ignored; only the final rename reports.
std::string Party::importOld(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return "";
  fs::path dir = fs::path(folder).lexically_normal();
  // A trailing separator leaves no filename: /x/old/ stays /x/old/ after normalising and becomes
  // /x/old, so the renamed folder lands beside it rather than inside it.
  if (!dir.has_filename()) dir = dir.parent_path();
  if (auto settings = readFile(dir / "settings.json"); settings && validJson(*settings))
    setSetting("config", *settings);
  for (const fs::path& file : filesIn(dir / "apps")) {
    if (file.extension() != ".json") continue;
    if (auto bytes = readFile(file); bytes && validJson(*bytes)) Save(file.stem().string(), *bytes);
  }
  for (const fs::path& file : filesIn(dir / "pictures")) {
    std::string id = file.stem().string();
    // A file whose stem fails isPictureId stays behind.
    if (!isPictureId(id)) continue;
    if (auto bytes = readFile(file)) putPicture(id, pictureMime(file.extension().string()), *bytes);
  }
  fs::path target = dir;
  target += " (copied into Fizzmoot)";
  // Renaming moves the folder away from oldFolder once its contents are copied; a failed rename is
  // the only error reported.
  fs::rename(dir, target, ec);
  return ec ? ec.message() : "";
}

}  // namespace fz

namespace fz {

namespace {

// Flushes a file or folder to stable storage; an error text.
std::string flush(const std::string& path, bool folder) {
  // O_DIRECTORY lets the same routine open a folder, whose fsync makes a rename inside it durable.
  int fd = ::open(path.c_str(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string error = ::fsync(fd) == 0 ? "" : std::strerror(errno);
  ::close(fd);
  return error;
}

}  // namespace

// Writes a copy of the whole database to path.new, plain for an empty passcode or sealed with the
// given one, flushes it, renames it over the party file, flushes the folder and reopens the party
// on the new file. The lock is held throughout, so no other statement runs meanwhile.
std::string Party::reseal(const std::string& passcode) {
  std::lock_guard lock(mu_);
  if (!conn_) return "the party is closed";
  if (passcode.find('\0') != std::string::npos) return "a passcode can't hold a zero byte";
  if (!passcode.empty())
    if (std::string err = seal::registerSealedLayer(); !err.empty()) return err;
  const std::string work = path_ + ".new";
  std::error_code ignored;
  // VACUUM INTO fails when its target already holds data, so a leftover work file is removed
  // first.
  fs::remove(work, ignored);
  // The key rides in the URI's textkey parameter, escaped like the path; vfs=unix names SQLite's
  // default Unix layer, so an empty passcode writes a plain file.
  std::string target =
      "file:" + uriEscape(work) +
      (passcode.empty() ? "?vfs=unix" : "?vfs=adiantum&textkey=" + uriEscape(passcode));
  // Every failure before the rename removes the work file, leaving the old file and connection in
  // use.
  auto giveUp = [&](std::string error) {
    fs::remove(work, ignored);
    return error;
  };
  if (std::string err = execLocked("VACUUM INTO '" + doubleQuotes(target) + "'", {}); !err.empty())
    return giveUp(err);
  // The new file must be whole on the disk before it takes the old one's place.
  if (std::string err = flush(work, false); !err.empty()) return giveUp(err);
  // rename replaces the old file in one step, so path_ always names either the old file or the
  // whole new one.
  if (std::rename(work.c_str(), path_.c_str()) != 0) return giveUp(std::strerror(errno));
  // The folder's flush error is ignored, since the new file is already in place.
  flush(fs::path(path_).parent_path().string(), true);
  // The old connection read the old file to the end; from here on the party is the new one.
  sqlite3_close_v2(conn_);
  conn_ = nullptr;
  // If reopening fails the party stays closed with sealed_ unchanged, and every later statement
  // reports the party closed.
  Connection opened = connect(path_, passcode);
  if (!opened.conn) return opened.error;
  conn_ = opened.conn;
  sealed_ = !passcode.empty();
  return "";
}

// Opens a separate connection to test the passcode and closes it at once; it takes no lock and
// runs connect's table creation, which changes nothing on an existing file.
bool Party::passcodeIs(const std::string& passcode) const {
  Connection opened = connect(path_, passcode);
  if (opened.conn) sqlite3_close(opened.conn);
  return opened.conn != nullptr;
}

}  // namespace fz
