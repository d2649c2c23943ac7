// Crashes while a party is sealed, re-keyed, unsealed, written and set aside. A child process
// runs the whole story over a layer beneath the sealing layer that counts every write, sync,
// truncate, delete and rename, and dies at the n-th: either killed on the spot, or as at a power
// cut, where every file loses what was written since its last sync and the block being written
// is torn. Afterwards the party file must open under exactly the key it had before or the one
// it was changing to, hold every row the child saw committed, and pass integrity_check.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "layer_below.h"
#include "store/seal/sealed_layer.h"
#include "support/temp_dir.h"

namespace fz::seal {
namespace {

namespace fs = std::filesystem;

// The keys of the story by letter, as URI parameters of the sealing layer: "a" and "b" raw
// keys (a case may make "a" a passcode that is derived), "-" none, an unsealed file.
const std::string kRawKeyA = "hexkey=" + std::string(64, 'a');
std::string keyA = kRawKeyA;
const std::string kKeyB = "hexkey=" + std::string(64, 'b');

std::string keyNamed(const std::string& letter) {
  return letter == "a" ? keyA : letter == "b" ? kKeyB : "";
}

enum class Death { kill, powerCut };

// The crash plan of one child: it dies at event `at` (1-based; 0 never). Set only in the child.
struct Plan {
  int at = 0;
  Death death = Death::kill;
  int events = 0;
  // Each file's bytes as of its last sync, by name, for the power cut.
  std::map<std::string, std::string> synced;
};
Plan plan;

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What survives a power cut: every file as last synced; the write in flight (if any) only
// half done, tearing its block.
[[noreturn]] void cutPower(const std::string* path, const void* data, int size, int64_t offset) {
  for (const auto& [name, bytes] : plan.synced)
    writeBytes(name, bytes);
  if (path && plan.synced.count(*path)) {
    std::string bytes = plan.synced[*path];
    size_t end = size_t(offset) + size_t(size) / 2;
    if (bytes.size() < end) bytes.resize(end);
    bytes.replace(size_t(offset), size_t(size) / 2, static_cast<const char*>(data),
                  size_t(size) / 2);
    writeBytes(*path, bytes);
  }
  ::raise(SIGKILL);
  std::abort();
}

// Counts one event; at the planned one the child dies before it takes effect.
void event(const std::string* path = nullptr, const void* data = nullptr, int size = 0,
           int64_t offset = 0) {
  if (++plan.events != plan.at) return;
  if (plan.death == Death::powerCut) cutPower(path, data, size, offset);
  ::raise(SIGKILL);
}

struct CrashFile {
  layers::LayeredFile base;
  std::optional<std::string> name;  // none for files without a name
};
const std::string* nameOf(sqlite3_file* f) {
  auto& name = reinterpret_cast<CrashFile*>(f)->name;
  return name ? &*name : nullptr;
}

const sqlite3_io_methods kCrashMethods = [] {
  sqlite3_io_methods m = layers::passThrough<CrashFile>();
  m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    event(nameOf(f), b, n, o);
    return layers::lower(f)->pMethods->xWrite(layers::lower(f), b, n, o);
  };
  m.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) {
    event(nameOf(f));
    return layers::lower(f)->pMethods->xTruncate(layers::lower(f), s);
  };
  m.xSync = [](sqlite3_file* f, int flags) {
    event(nameOf(f));
    int rc = layers::lower(f)->pMethods->xSync(layers::lower(f), flags);
    if (rc == SQLITE_OK && nameOf(f)) plan.synced[*nameOf(f)] = bytesOf(*nameOf(f));
    return rc;
  };
  return m;
}();

void registerCrashLayer() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* vfs = layers::layerBelow<CrashFile>("crash", &kCrashMethods,
                                                     [](CrashFile& f, const char* name, int) {
                                                       if (!name) return;
                                                       f.name = name;
                                                       // A file's state at its opening counts as
                                                       // synced until it is synced again.
                                                       if (!plan.synced.count(name))
                                                         plan.synced[name] = bytesOf(name);
                                                     });
    vfs->xDelete = [](sqlite3_vfs*, const char* name, int syncDir) {
      std::string path = name;
      event(&path);
      plan.synced.erase(path);
      return layers::defaultLayer()->xDelete(layers::defaultLayer(), name, syncDir);
    };
    ASSERT_EQ(sqlite3_vfs_register(vfs, 0), SQLITE_OK);
    ASSERT_EQ(registerSealedLayer("adiantum-over-crash", "crash"), "");
  });
}

std::string uriOf(const std::string& path, const std::string& key) {
  return "file:" + path + (key.empty() ? "?vfs=crash" : "?vfs=adiantum-over-crash&" + key);
}

int run(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) & 0xff;
}

sqlite3* openWith(const std::string& path, const std::string& key, std::string* error = nullptr) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(uriOf(path, key).c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
  if (rc == SQLITE_OK) rc = run(db, "PRAGMA temp_store = memory; PRAGMA journal_mode = DELETE;");
  if (rc != SQLITE_OK) {
    if (error) *error = sqlite3_errmsg(db);
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// The child's story. Each line it reports to the parent comes after the step is done:
// "row N" once the row is committed, "key K" when the file is now under key K (letters a, b
// or "-" for none), "switch K" before a change to key K begins, "aside" once set aside.
class Story {
 public:
  Story(std::string path, int report) : path_(std::move(path)), report_(report) {}

  void tell() {
    db_ = openWith(path_, "");
    if (!db_) std::_Exit(3);
    check(run(db_, "CREATE TABLE t(n INTEGER PRIMARY KEY, v BLOB)"));
    say("key -");
    insert(1, 2);
    rekey("a");
    insert(3, 3);
    rekey("b");
    insert(4, 4);
    rekey("-");
    insert(5, 5);
    // Starting over: the file moves aside, and a fresh one takes its place.
    sqlite3_close(db_);
    event();
    fs::rename(path_, path_ + ".aside");
    plan.synced[path_ + ".aside"] = plan.synced[path_];
    plan.synced.erase(path_);
    say("aside");
    db_ = openWith(path_, "");
    if (!db_) std::_Exit(3);
    check(run(db_, "CREATE TABLE t(n INTEGER PRIMARY KEY, v BLOB)"));
    sqlite3_close(db_);
  }

 private:
  void say(const std::string& line) {
    std::string text = line + " " + std::to_string(plan.events) + "\n";
    if (::write(report_, text.data(), text.size()) != ssize_t(text.size())) std::_Exit(4);
  }
  static void check(int rc) {
    if (rc != SQLITE_OK) std::_Exit(5);
  }
  void insert(int from, int to) {
    for (int n = from; n <= to; ++n) {
      // Rows of several blocks, so that a commit writes many of them.
      check(run(db_, "INSERT INTO t VALUES (" + std::to_string(n) + ", randomblob(9000))"));
      say("row " + std::to_string(n));
    }
  }
  // As the party rewrites itself: VACUUM INTO a work file, flush it, rename it over the file.
  void rekey(const std::string& letter) {
    const std::string key = keyNamed(letter);
    std::string work = path_ + ".new";
    say("switch " + letter);
    check(run(db_, "VACUUM INTO '" + uriOf(work, key) + "'"));
    event(&work);  // the flush of the work file
    plan.synced[work] = bytesOf(work);
    event();  // the rename
    fs::rename(work, path_);
    plan.synced[path_] = plan.synced[work];
    plan.synced.erase(work);
    sqlite3_close(db_);
    say("key " + letter);
    db_ = openWith(path_, key);
    if (!db_) std::_Exit(6);
  }

  std::string path_;
  int report_;
  sqlite3* db_ = nullptr;
};

struct Told {
  std::set<int> rows;
  std::string key = "-";  // the key the file was last known to be under
  std::string switching;  // the key it was changing to, if a change had begun
  bool aside = false;
  bool finished = false;                // the child ran to its end
  std::map<std::string, int> eventsAt;  // the events before each report ("switch a": 57)
};

// Runs the story in a child that dies at event `at`; what it reported before it died.
Told runChild(const std::string& path, int at, Death death) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) std::abort();
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    plan = Plan{at, death, 0, {}};
    Story(path, pipeEnds[1]).tell();
    std::_Exit(0);
  }
  ::close(pipeEnds[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, size_t(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  Told told;
  told.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(told.finished || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL))
      << "the child failed on its own at event " << at << " (status " << status << ")";
  std::istringstream lines(said);
  for (std::string word, value; lines >> word;) {
    int events = 0;
    if (word == "aside") {
      told.aside = true;
      lines >> events;
      told.eventsAt[word] = events;
      continue;
    }
    lines >> value >> events;
    told.eventsAt[word + " " + value] = events;
    if (word == "row") told.rows.insert(std::stoi(value));
    if (word == "switch") told.switching = value;
    if (word == "key") told.key = value, told.switching.clear();
  }
  return told;
}

// Which of the keys open the file whole (integrity_check "ok") with every committed row.
std::vector<std::string> keysThatOpen(const std::string& path, const std::set<int>& rows,
                                      const std::vector<std::string>& candidates,
                                      std::string& why) {
  std::vector<std::string> opened;
  std::string refusals;  // why the keys it may have don't open it
  for (const std::string& letter : {std::string("-"), std::string("a"), std::string("b")}) {
    // Each try on copies of the file and its journal: a try under a wrong layer must not
    // touch what the next one reads.
    test::TempDir copies;
    std::string copy = copies / "party.sqlite";
    fs::copy_file(path, copy);
    if (fs::exists(path + "-journal")) fs::copy_file(path + "-journal", copy + "-journal");
    std::string error;
    sqlite3* db = openWith(copy, keyNamed(letter), &error);
    bool candidate = std::find(candidates.begin(), candidates.end(), letter) != candidates.end();
    if (!db && candidate) refusals += " key " + letter + ": " + error + ";";
    if (!db) continue;
    sqlite3_stmt* st = nullptr;
    std::string check;
    std::set<int> found;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      check = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    if (sqlite3_prepare_v2(db, "SELECT n FROM t", -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW)
        found.insert(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (check.empty() && found.empty()) continue;  // this key doesn't read it
    if (check != "ok") why += " key " + letter + ": integrity_check says " + check + ";";
    for (int n : rows)
      if (!found.count(n)) why += " key " + letter + ": row " + std::to_string(n) + " lost;";
    if (!candidate) why += " opened under key " + letter + ", which it never had here;";
    opened.push_back(letter);
  }
  if (opened.empty()) why += refusals;
  return opened;
}

// Dies at event `at`; false once the story ran to its end without reaching it. Checks the
// party file the child left.
bool crashAndCheck(int at, Death death) {
  test::TempDir dir;
  std::string path = dir / "party.sqlite";
  Told told = runChild(path, at, death);
  if (told.finished) return false;
  // Set aside: the old party is beside the new name. Not yet: it is still the party file.
  std::string party = told.aside || fs::exists(path + ".aside") ? path + ".aside" : path;
  if (!fs::exists(party) || fs::file_size(party) == 0) {
    EXPECT_TRUE(told.rows.empty()) << "the file is gone or empty with committed rows";
    return true;
  }
  std::vector<std::string> candidates = {told.key};
  if (!told.switching.empty()) candidates.push_back(told.switching);
  std::string why;
  std::vector<std::string> opened = keysThatOpen(party, told.rows, candidates, why);
  EXPECT_EQ(why, "");
  if (!told.rows.empty() || told.key != "-") {
    EXPECT_EQ(opened.size(), 1u) << "keys that open it; last known key " << told.key
                                 << ", changing to " << told.switching << ", " << told.rows.size()
                                 << " rows, " << fs::file_size(party) << " bytes"
                                 << (told.aside ? ", set aside" : "")
                                 << (fs::exists(party + "-journal") ? ", with a journal" : "");
  }
  return true;
}

class Crashes : public ::testing::TestWithParam<Death> {};

TEST_P(Crashes, EveryEventOfTheStoryLeavesTheOldOrTheNewKeyAndEveryCommittedRow) {
  registerCrashLayer();
  int events = 0;
  for (int at = 1;; ++at) {
    SCOPED_TRACE("dying at event " + std::to_string(at));
    if (!crashAndCheck(at, GetParam())) break;
    events = at;
    ASSERT_FALSE(HasFailure()) << "stopping at the first failure";
  }
  EXPECT_GT(events, 50) << "the story had its events";
}

// The same while the party is first sealed under a passcode, whose key is derived.
TEST(Crashes, SealingUnderADerivedPasscodeLeavesTheOldOrTheNewFile) {
  registerCrashLayer();
  keyA = "textkey=correct%20horse";
  struct Restore {
    ~Restore() { keyA = kRawKeyA; }
  } restore;
  test::TempDir dir;
  Told whole = runChild(dir / "party.sqlite", 0, Death::kill);
  ASSERT_TRUE(whole.finished);
  for (int at = whole.eventsAt["switch a"] + 1; at <= whole.eventsAt["key a"] + 1; ++at) {
    SCOPED_TRACE("dying at event " + std::to_string(at));
    crashAndCheck(at, at % 2 ? Death::kill : Death::powerCut);
    ASSERT_FALSE(HasFailure()) << "stopping at the first failure";
  }
}

INSTANTIATE_TEST_SUITE_P(Deaths, Crashes, ::testing::Values(Death::kill, Death::powerCut),
                         [](const auto& info) {
                           return info.param == Death::kill ? "Killed" : "PowerCut";
                         });

}  // namespace
}  // namespace fz::seal
