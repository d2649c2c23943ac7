// The sealing layer under SQLite: rows come back only under their key, a file without a key
// looks empty and takes no writes, nothing written anywhere is in clear (a recording layer
// below sees every byte of every file: database, journals, statement journals, temporary
// files, sort spills), WAL is refused, and a wrong key never discards a hot journal.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "layer_below.h"
#include "store/seal/sealed_layer.h"
#include "support/temp_dir.h"

namespace fz::seal {
namespace {

namespace fs = std::filesystem;

// Sixty-four hex digits make a 32-byte key, and kOtherKey differs only in its last digit, so the
// wrong key is as close to the right one as a key can be.
const std::string kKey(64, 'a');
const std::string kOtherKey = std::string(63, 'a') + "b";
// Every row's text begins with this, so finding it in raw bytes means a row was stored in clear.
const std::string kMarker = "MARKER-7f3c-in-clear";

// A layer that passes everything to SQLite's default one and keeps every byte written, with
// the kind of file it went to.
struct Recording {
  std::mutex mu;
  std::string written;
  std::set<int> kinds;  // SQLITE_OPEN_MAIN_DB, _MAIN_JOURNAL, _SUBJOURNAL, ...
};
// There is one shared instance because the methods table holds plain function pointers, and the
// lambdas stored there can't capture per-test state.
Recording recording;

// LayeredFile must come first so the sqlite3_file* that SQLite passes can be cast both to SpyFile
// and to LayeredFile; kind is set once, when the file is opened.
struct SpyFile {
  layers::LayeredFile base;
  int kind = 0;
};

// These are the open flags that name a file's role. Masking drops bits such as READWRITE and
// CREATE, so a journal opened with MAIN_JOURNAL|READWRITE|CREATE is recorded as MAIN_JOURNAL
// alone.
constexpr int kKinds = SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TRANSIENT_DB |
                       SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_TEMP_JOURNAL |
                       SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL;

const sqlite3_io_methods kSpyMethods = [] {
  sqlite3_io_methods m = layers::passThrough<SpyFile>();
  m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    {
      // The lock is released before the write goes down, so the lower layer never runs while it is
      // held.
      std::lock_guard lock(recording.mu);
      recording.written.append(static_cast<const char*>(b), size_t(n));
      recording.kinds.insert(reinterpret_cast<SpyFile*>(f)->kind);
    }
    // The same buffer and offset go down unchanged, so what reaches the disk is exactly what was
    // recorded.
    return layers::lower(f)->pMethods->xWrite(layers::lower(f), b, n, o);
  };
  return m;
}();

void registerSpy() {
  static std::once_flag once;
  // The layer and its statics are made and registered once per process, however many tests call
  // this; a failing ASSERT here returns only from the lambda.
  std::call_once(once, [] {
    sqlite3_vfs* vfs = layers::layerBelow<SpyFile>(
        "spy", &kSpyMethods, [](SpyFile& f, const char*, int flags) { f.kind = flags & kKinds; });
    // Zero keeps it from becoming the default, so only a URI that names it uses it.
    ASSERT_EQ(sqlite3_vfs_register(vfs, 0), SQLITE_OK);
    // The sealed layer is stacked over "spy"; an empty string means success, as every registration
    // here expects.
    ASSERT_EQ(registerSealedLayer("adiantum-over-spy", "spy"), "");
  });
}

class SealedLayer : public ::testing::Test {
 protected:
  // This runs for every test, so registering the sealed layer again must also succeed.
  SealedLayer() { EXPECT_EQ(registerSealedLayer(), ""); }
  ~SealedLayer() override {
    // This closes connections a test left open, including one whose open failed.
    for (sqlite3* db : open_)
      sqlite3_close_v2(db);
  }
  sqlite3* open(const std::string& path, const std::string& query = "",
                const char* layer = kSealedLayer) {
    // For example, "/d/p.sqlite" with "hexkey=aa" gives "file:/d/p.sqlite?vfs=<layer>&hexkey=aa".
    std::string name = "file:" + path + "?vfs=" + layer + (query.empty() ? "" : "&" + query);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << (db ? sqlite3_errmsg(db) : "no connection");
    open_.push_back(db);
    return db;
  }
  void close(sqlite3* db) {
    // The connection is removed first so the destructor won't close it a second time. Unlike the
    // v2 form, sqlite3_close fails with SQLITE_BUSY while any statement is unfinalized, so this
    // check also proves none was left open.
    open_.erase(std::remove(open_.begin(), open_.end(), db), open_.end());
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
  }
  // The primary result code of a script.
  static int run(sqlite3* db, const std::string& sql) {
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    // This drops the extended bits: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, which
    // is SQLITE_CONSTRAINT.
    return rc & 0xff;
  }
  // Returns the first column of the first row as text: "(error)" when preparing fails or no row
  // comes back, and "" for NULL.
  static std::string one(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string out = "(error)";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      out = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(st);
    return out;
  }
  static std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void fill(sqlite3* db, int rows) {
    // Inserts rows 1..rows, each v being kMarker, the row number and 200 'x' (SQLite's printf
    // repeats the character up to the precision), about 220 bytes per row. Row 7, for example,
    // begins "MARKER-7f3c-in-clear7x"; v is UNIQUE, so a copied value fails.
    ASSERT_EQ(run(db,
                  "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT UNIQUE);"
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                      std::to_string(rows) + ") INSERT INTO t SELECT i, '" + kMarker +
                      "' || i || printf('%.200c', 'x') FROM n;"),
              SQLITE_OK)
        << sqlite3_errmsg(db);
  }

  test::TempDir dir_;
  std::vector<sqlite3*> open_;
};

TEST_F(SealedLayer, RowsComeBackOnlyUnderTheirKey) {
  std::string path = dir_ / "party.sqlite";
  sqlite3* db = open(path, "hexkey=" + kKey);
  fill(db, 300);
  close(db);

  std::string raw = bytesOf(path);
  // The sealed file grows only in whole blocks.
  EXPECT_EQ(raw.size() % kSealedBlock, 0u);
  EXPECT_EQ(raw.find(kMarker), std::string::npos);
  // Not even the header of page 1 is left in clear.
  EXPECT_EQ(raw.find("SQLite format 3"), std::string::npos);

  struct Case {
    const char* how;
    std::string pragma;
    int rc;
  };
  for (const Case& c : {Case{"the right key", "PRAGMA hexkey = '" + kKey + "'", SQLITE_OK},
                        Case{"another key", "PRAGMA hexkey = '" + kOtherKey + "'", SQLITE_NOTADB},
                        Case{"a malformed key", "PRAGMA hexkey = 'zz'", SQLITE_ERROR}}) {
    sqlite3* again = open(path);
    EXPECT_EQ(run(again, c.pragma), c.rc) << c.how;
    if (c.rc == SQLITE_OK) {
      EXPECT_EQ(one(again, "SELECT count(*) FROM t"), "300");
    }
    close(again);
  }
}

TEST_F(SealedLayer, APasscodeOpensWhatItSealed) {
  std::string path = dir_ / "party.sqlite";
  sqlite3* db = open(path, "textkey=it%27s%20me");
  fill(db, 10);
  close(db);
  sqlite3* again = open(path);
  EXPECT_EQ(run(again, "PRAGMA textkey = 'it''s me'"), SQLITE_OK);
  EXPECT_EQ(one(again, "SELECT count(*) FROM t"), "10");
}

TEST_F(SealedLayer, WithoutAKeyAFileLooksEmptyAndTakesNoWrites) {
  std::string sealedPath = dir_ / "sealed.sqlite";
  sqlite3* db = open(sealedPath, "hexkey=" + kKey);
  fill(db, 10);
  close(db);
  std::string before = bytesOf(sealedPath);

  sqlite3* locked = open(sealedPath);
  // With no key, both reading and writing fail with SQLITE_CANTOPEN rather than returning garbage,
  // and the file's bytes stay exactly as they were.
  EXPECT_EQ(run(locked, "SELECT count(*) FROM t"), SQLITE_CANTOPEN);
  EXPECT_EQ(run(locked, "CREATE TABLE u(x)"), SQLITE_CANTOPEN);
  close(locked);
  EXPECT_EQ(bytesOf(sealedPath), before);

  sqlite3* empty = open(dir_ / "empty.sqlite");
  // A new file opened without a key can't take a first table, and it is left at zero bytes.
  EXPECT_NE(run(empty, "CREATE TABLE u(x)"), SQLITE_OK);
  close(empty);
  EXPECT_EQ(fs::file_size(dir_ / "empty.sqlite"), 0u);
}

TEST_F(SealedLayer, NothingWrittenAnywhereIsInClear) {
  registerSpy();
  {
    std::lock_guard lock(recording.mu);
    // The recording is cleared because an earlier test in the same process may already have
    // written through the spy.
    recording.written.clear();
    recording.kinds.clear();
  }
  std::string path = dir_ / "party.sqlite";
  sqlite3* db = open(path, "", "adiantum-over-spy");
  // DELETE mode gives a separate rollback journal, FILE temp storage sends temporary tables and
  // sorts to files, and a five-page cache forces spills into those files.
  ASSERT_EQ(run(db, "PRAGMA hexkey = '" + kKey +
                        "'; PRAGMA journal_mode = DELETE; PRAGMA temp_store = FILE;"
                        "PRAGMA cache_size = 5;"),
            SQLITE_OK);
  fill(db, 2000);
  // A rollback journal, a statement rolled back inside a transaction (its own journal), a
  // temporary table, a sort too big for the cache, and a rewrite of the whole file.
  EXPECT_EQ(run(db, "BEGIN; UPDATE t SET v = v || 'y' WHERE id < 500;"), SQLITE_OK);
  // Rows are updated in id order, so by id 1999 most rows have already changed. Copying row 1's v
  // there breaks UNIQUE, and only this statement's changes are undone through the statement
  // journal, while the transaction stays open.
  EXPECT_EQ(run(db,
                "UPDATE t SET v = CASE id WHEN 1999 THEN (SELECT v FROM t WHERE id = 1) "
                "ELSE v || 'z' END"),
            SQLITE_CONSTRAINT);
  EXPECT_EQ(run(db, "COMMIT"), SQLITE_OK);
  EXPECT_EQ(run(db, "CREATE TEMP TABLE c AS SELECT * FROM t"), SQLITE_OK);
  // An ORDER BY on an expression with no index needs a sort, which the small cache pushes out to
  // temporary files; the count proves every row went through it.
  EXPECT_EQ(one(db, "SELECT count(*) FROM (SELECT v FROM t ORDER BY substr(v, 20) DESC)"), "2000");
  // VACUUM builds a new copy of the database and writes it back over the whole file.
  EXPECT_EQ(run(db, "VACUUM"), SQLITE_OK);
  close(db);

  std::lock_guard lock(recording.mu);
  for (int kind :
       {SQLITE_OPEN_MAIN_DB, SQLITE_OPEN_MAIN_JOURNAL, SQLITE_OPEN_SUBJOURNAL, SQLITE_OPEN_TEMP_DB})
    EXPECT_TRUE(recording.kinds.count(kind)) << "nothing was written to a file of kind " << kind;
  const std::string& all = recording.written;
  // At least 400000 bytes must be written, so the recording holds the row data and not just
  // headers.
  EXPECT_GT(all.size(), 2000u * 200);
  EXPECT_EQ(all.find(kMarker), std::string::npos);
  EXPECT_EQ(all.find("SQLite format 3"), std::string::npos);
  EXPECT_EQ(all.find("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7"), std::string::npos) << "a journal's magic";
  // kKey's 64 hex 'a' digits decode to 32 bytes of 0xaa.
  EXPECT_EQ(all.find(std::string(32, '\xaa')), std::string::npos) << "the key itself";
}

TEST_F(SealedLayer, WalIsRefused) {
  sqlite3* db = open(dir_ / "party.sqlite", "hexkey=" + kKey);
  fill(db, 10);
  EXPECT_NE(one(db, "PRAGMA journal_mode = WAL"), "wal");
  EXPECT_EQ(run(db, "PRAGMA locking_mode = EXCLUSIVE"), SQLITE_OK);
  std::string mode = one(db, "PRAGMA journal_mode = WAL");
  if (mode == "wal") {
    EXPECT_NE(run(db, "INSERT INTO t(v) VALUES ('w')"), SQLITE_OK);
  }
  EXPECT_FALSE(fs::exists(dir_ / "party.sqlite-wal"));
}

// A crash mid-transaction leaves a hot journal beside a half-written file. A wrong key must
// leave both alone; the right one rolls back to the last commit.
TEST_F(SealedLayer, AWrongKeyLeavesAHotJournalForTheRightOne) {
  std::string path = dir_ / "party.sqlite";
  sqlite3* db = open(path, "hexkey=" + kKey);
  // Five pages are far less than 500 rows of about 220 bytes each, so the update can't stay in
  // memory.
  ASSERT_EQ(run(db, "PRAGMA cache_size = 5"), SQLITE_OK);
  fill(db, 500);
  ASSERT_EQ(run(db, "BEGIN; UPDATE t SET v = 'changed' || id;"), SQLITE_OK);
  // The small cache has spilled changed pages into the file: copy it and its journal now.
  std::string crashed = dir_ / "crashed.sqlite";
  // Copied while the transaction is still open, the file and journal look just as a crash would
  // leave them.
  fs::copy_file(path, crashed);
  fs::copy_file(path + "-journal", crashed + "-journal");
  // This rolls back only the original; the copies stay as they were.
  ASSERT_EQ(run(db, "ROLLBACK"), SQLITE_OK);
  close(db);
  std::string journal = bytesOf(crashed + "-journal");
  // A nonempty journal means the copy has a hot journal to protect.
  ASSERT_GT(journal.size(), 0u);

  sqlite3* wrong = open(crashed);
  EXPECT_EQ(run(wrong, "PRAGMA hexkey = '" + kOtherKey + "'"), SQLITE_NOTADB);
  // Here one returns "(error)", since no query can read the file.
  EXPECT_NE(one(wrong, "SELECT count(*) FROM t"), "500");
  close(wrong);
  // The journal is compared byte for byte, so the wrong key neither replayed it nor deleted it.
  EXPECT_EQ(bytesOf(crashed + "-journal"), journal);

  sqlite3* right = open(crashed);
  ASSERT_EQ(run(right, "PRAGMA hexkey = '" + kKey + "'"), SQLITE_OK);
  // The right key replays the journal: no changed row survives, all 500 rows remain, and the file
  // passes its integrity check.
  EXPECT_EQ(one(right, "SELECT count(*) FROM t WHERE v LIKE 'changed%'"), "0");
  EXPECT_EQ(one(right, "SELECT count(*) FROM t"), "500");
  EXPECT_EQ(one(right, "PRAGMA integrity_check"), "ok");
  close(right);
  // The journal is gone once its rollback is done.
  EXPECT_FALSE(fs::exists(crashed + "-journal"));
}

}  // namespace
}  // namespace fz::seal
