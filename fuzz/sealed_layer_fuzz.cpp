// Damaged sealed party files: any bytes as the file (and, when asked, as its hot journal),
// either stored as they are or enciphered block by block under the key first, so that SQLite's
// own reading is reached through the layer too. Opening, checking, reading and writing such a
// file may fail, but never read out of bounds, crash or loop.
//
// Input: one flag byte (bit 0: encipher the bytes as a sealed file's blocks; bit 1: the second
// half is a rollback journal beside the file), then the bytes.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "store/seal/adiantum.h"
#include "store/seal/bytes.h"
#include "store/seal/sealed_layer.h"

namespace {

const std::array<uint8_t, 32> kKey = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                      12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                      23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const char* const kHexKey = "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20";

// A folder of the run's own, removed at exit (a plain array: it outlives the exit handler).
const char* folder() {
  static char path[] = "/tmp/fz-sealed-fuzz-XXXXXX";
  static const bool made = [] {
    if (!mkdtemp(path)) abort();
    std::atexit([] {
      ::unlink((std::string(path) + "/party.sqlite").c_str());
      ::unlink((std::string(path) + "/party.sqlite-journal").c_str());
      ::rmdir(path);
    });
    return true;
  }();
  (void)made;
  return path;
}

// The bytes as the blocks of a sealed file: padded to whole blocks, each enciphered.
std::string sealedBlocks(std::string bytes) {
  constexpr size_t kBlock = fz::seal::kSealedBlock;
  bytes.resize((bytes.size() + kBlock - 1) / kBlock * kBlock);
  fz::seal::Adiantum cipher(kKey);
  for (size_t at = 0; at < bytes.size(); at += kBlock) {
    uint8_t tweak[8];
    fz::seal::putLe64(tweak, at);
    cipher.encrypt({reinterpret_cast<uint8_t*>(bytes.data()) + at, kBlock}, tweak);
  }
  return bytes;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void run(sqlite3* db, const char* sql) {
  sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool registered = fz::seal::registerSealedLayer().empty();
  if (!registered || size == 0) return 0;
  const uint8_t flags = bytes[0];
  std::string rest(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  std::string file = rest, journal;
  if (flags & 2) {
    file = rest.substr(0, rest.size() / 2);
    journal = rest.substr(rest.size() / 2);
  }
  if (flags & 1) {
    file = sealedBlocks(file);
    if (!journal.empty()) journal = sealedBlocks(journal);
  }
  const std::string path = std::string(folder()) + "/party.sqlite";
  writeFile(path, file);
  ::unlink((path + "-journal").c_str());
  if (flags & 2) writeFile(path + "-journal", journal);

  sqlite3* db = nullptr;
  int steps = 0;
  std::string name = "file:" + path + "?vfs=adiantum&hexkey=" + kHexKey;
  if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) ==
      SQLITE_OK) {
    // A damaged file may describe loops; the step budget ends any statement.
    sqlite3_progress_handler(
        db, 1000, [](void* count) { return int(++*static_cast<int*>(count) > 200); }, &steps);
    run(db, "PRAGMA temp_store = memory; PRAGMA journal_mode = DELETE;");
    run(db, "PRAGMA integrity_check");
    run(db, "SELECT * FROM sqlite_master");
    run(db, "SELECT name, length(value) FROM kept");
    run(db, "CREATE TABLE IF NOT EXISTS kept (name TEXT PRIMARY KEY, value BLOB, saved REAL)");
    run(db, "INSERT OR REPLACE INTO kept VALUES ('x', zeroblob(5000), 1)");
    run(db, "VACUUM");
  }
  sqlite3_close(db);
  return 0;
}

const std::vector<std::string>& fuzzSeeds() {
  // A small party as SQLite writes it, to be enciphered (flag 1) or stored plain (flag 0).
  static const std::vector<std::string> seeds = [] {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    run(db,
        "CREATE TABLE kept (name TEXT PRIMARY KEY, value BLOB, saved REAL);"
        "INSERT INTO kept VALUES ('poll', randomblob(3000), 1), ('reel', 'frames', 2);");
    sqlite3_int64 size = 0;
    unsigned char* image = sqlite3_serialize(db, "main", &size, 0);
    std::string party(reinterpret_cast<char*>(image), size_t(size));
    sqlite3_free(image);
    sqlite3_close(db);
    return std::vector<std::string>{std::string("\1") + party, std::string("\3") + party + party,
                                    std::string("\0", 1) + party, std::string("\1")};
  }();
  return seeds;
}
