/*
 * Checks sqliteSize, which reports a file's size or a complaint: the file must open, start with
 * the SQLite header and stay within the size limit, and a pipe must not block it. Databases are
 * made with the real sqlite3 library and then stretched with truncate.
 */
#include "media/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "temp_folder.h"

namespace fz {
namespace {

// Makes a small real database with one table.
void makeDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1), ('two');", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

TEST(SqliteSize, ReportsSizeOfARealDatabase) {
  test::TempFolder folder;
  std::string path = folder.file("party.db");
  makeDatabase(path);
  DatabaseCheck check = sqliteSize(path);
  EXPECT_EQ(check.complaint, "");
  EXPECT_EQ(check.size, static_cast<int64_t>(std::filesystem::file_size(path)));
  EXPECT_GT(check.size, 0);
}

TEST(SqliteSize, ComplainsAboutWhatIsNotAShareableDatabase) {
  test::TempFolder folder;
  std::string tooBig = folder.file("big.sqlite");
  makeDatabase(tooBig);
  // 600 MB with a valid header; sparse, so it costs no disk.
  ASSERT_EQ(::truncate(tooBig.c_str(), 600LL * 1000 * 1000), 0);
  std::string atLimit = folder.file("limit.sqlite");
  makeDatabase(atLimit);
  // Exactly 536870912 bytes, 512 MiB, passes with no complaint, so the limit is inclusive.
  ASSERT_EQ(::truncate(atLimit.c_str(), 536870912), 0);
  std::string fifo = folder.file("pipe.sqlite");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string path;
    int64_t size;
    const char* complaint;
  };
  // Every complaint except "too big to share" reports size 0. A short header, one without the zero
  // byte after "SQLite format 3", an empty file, a folder and a pipe all count as not a database.
  for (const Case& c : std::vector<Case>{
           {folder.file("missing.sqlite"), 0, "can't open it"},
           {folder.write("text.sqlite", "this is not a database at all"), 0,
            "not a SQLite database"},
           {folder.write("short.db", "SQLite format"), 0, "not a SQLite database"},
           {folder.write("nozero.db", "SQLite format 3!and more"), 0, "not a SQLite database"},
           {folder.write("empty.db", ""), 0, "not a SQLite database"},
           {folder.path(), 0, "not a SQLite database"},
           {fifo, 0, "not a SQLite database"},  // must not wait for a writer
           {tooBig, 600LL * 1000 * 1000, "too big to share"},
           {atLimit, 536870912, ""},
       }) {
    DatabaseCheck check = sqliteSize(c.path);
    EXPECT_EQ(check.size, c.size) << c.path;
    EXPECT_EQ(check.complaint, c.complaint) << c.path;
  }
}

}  // namespace
}  // namespace fz
