/*
 * Exercises the party store on real files in temporary folders. openParty creates missing folders
 * as owner-only, creates the kept, meta, pictures and settings tables, and writes a created stamp
 * that later openings keep. Kept state is stored as blobs with a save time, SQL arguments bind by
 * the kind they hold, and a closed party refuses calls with a fixed message. importOld copies
 * valid JSON files and well-named pictures from an older folder and then renames that folder.
 * openTheParty sorts files into locked, damaged or usable, and a sealed file opens only under its
 * passcode.
 */
#include "store/party.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "store/opening.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(Party, OpeningCreatesFoldersTablesAndKeepsTheFirstCreatedTime) {
  TempDir dir;
  std::string path = dir / "a/b/party.sqlite";
  auto first = openParty(path, "");
  ASSERT_TRUE(first.party) << first.error;
  // Each folder created along the path must be owner-only: masking the mode with 0777 must leave
  // exactly 0700 for both a and a/b.
  struct stat st {};
  ASSERT_EQ(stat((dir / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((dir / "a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  auto tables =
      first.party->column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  // sqlite_master is sorted by name here, so the expected list is alphabetical, not the order the
  // tables were created in.
  EXPECT_EQ(tables, (std::vector<std::string>{"kept", "meta", "pictures", "settings"}));
  auto created = first.party->one("SELECT value FROM meta WHERE key = 'created'");
  ASSERT_TRUE(created);
  // Only the shape is checked: 20 characters ending in 'Z', which is consistent with a UTC
  // timestamp to whole seconds written as YYYY-MM-DDTHH:MM:SSZ.
  EXPECT_EQ(created->size(), 20u);
  EXPECT_EQ(created->back(), 'Z');
  // The stamp is overwritten with a marker so the second opening can show it kept the row rather
  // than writing a new time. The single meta key afterwards shows that no duplicate row was added.
  first.party->exec("UPDATE meta SET value = 'first' WHERE key = 'created'");
  first.party->close();

  auto second = openParty(path, "");
  ASSERT_TRUE(second.party);
  EXPECT_EQ(second.party->one("SELECT value FROM meta WHERE key = 'created'"), "first");
  EXPECT_EQ(second.party->column("SELECT key FROM meta").size(), 1u);
}

TEST(Party, KeptStateSavesLoadsAndReplaces) {
  TempDir dir;
  auto opened = openParty(dir / "party.sqlite", "");
  ASSERT_TRUE(opened.party);
  Party& party = *opened.party;
  // Load gives an empty optional for a name never saved. Save returns "" on success, and a second
  // Save under the same name replaces the value, so exactly one kept row remains.
  EXPECT_FALSE(party.Load("tiles"));
  EXPECT_EQ(party.Save("tiles", "one"), "");
  // The zero byte inside this 9-byte value checks that values are handled by length as blobs. A
  // C-string path would cut the value off at that byte.
  EXPECT_EQ(party.Save("tiles", std::string("two\0bytes", 9)), "");
  EXPECT_EQ(party.Load("tiles"), std::string("two\0bytes", 9));
  EXPECT_EQ(party.column("SELECT name FROM kept").size(), 1u);
  EXPECT_EQ(party.one("SELECT typeof(value) FROM kept"), "blob");
  // saved reads back as a number that must lie within 5 of now() at the time of the check.
  double saved = std::stod(*party.one("SELECT saved FROM kept"));
  EXPECT_NEAR(saved, now(), 5.0);
}

TEST(Party, ArgumentsBindByKind) {
  TempDir dir;
  auto opened = openParty(dir / "party.sqlite", "");
  Party& party = *opened.party;
  ASSERT_EQ(party.exec("CREATE TABLE t (v)"), "");
  // Each SqlArg alternative must bind as its own SQLite storage class: monostate as null, int64 as
  // integer, double as real, string as text and Blob as blob.
  std::vector<SqlArg> values = {std::monostate{}, int64_t{1} << 40, 2.5, std::string("text"),
                                Blob{"bytes"}};
  for (const SqlArg& v : values)
    ASSERT_EQ(party.exec("INSERT INTO t VALUES (?)", {v}), "");
  EXPECT_EQ(party.column("SELECT typeof(v) FROM t ORDER BY rowid"),
            (std::vector<std::string>{"null", "integer", "real", "text", "blob"}));
  // 1 << 40 is 1099511627776. Reading it back whole shows the value was bound as 64 bits rather
  // than cut to 32.
  EXPECT_EQ(party.one("SELECT v FROM t WHERE typeof(v) = 'integer'"), "1099511627776");
  // A failing statement is reported as a nonempty message returned by exec, not thrown.
  EXPECT_NE(party.exec("INSERT INTO nowhere VALUES (1)"), "");
}

TEST(Party, AClosedPartyRefusesQuietly) {
  TempDir dir;
  auto opened = openParty(dir / "party.sqlite", "");
  Party& party = *opened.party;
  party.close();
  EXPECT_EQ(party.exec("SELECT 1"), "the party is closed");
  EXPECT_FALSE(party.one("SELECT 1"));
  EXPECT_EQ(party.Save("x", "y"), "the party is closed");
  // Closing a second time, on a party already closed, must be harmless.
  party.close();
}

TEST(Party, UriEscapeKeepsOnlySafeBytes) {
  struct Case {
    std::string in, out;
  };
  // Letters, digits, '/', '-', '_' and '.' pass through unchanged. Every other byte becomes % plus
  // two upper-case hex digits, so the UTF-8 'ë' becomes %C3%AB and '%' itself becomes %25.
  for (const Case& c : std::vector<Case>{
           {"/home/me/party.sqlite", "/home/me/party.sqlite"},
           {"/a b/Zoë's-file_1.x", "/a%20b/Zo%C3%AB%27s-file_1.x"},
           {"?#&=%", "%3F%23%26%3D%25"},
       })
    EXPECT_EQ(uriEscape(c.in), c.out) << c.in;
}

TEST(Party, ImportOldTakesInValidFilesAndMovesTheFolder) {
  TempDir dir;
  std::string old = dir / "Lanternby";
  dir.write("Lanternby/settings.json", R"({"skip": 3})");
  dir.write("Lanternby/apps/tiles.json", R"({"board": []})");
  dir.write("Lanternby/apps/broken.json", "{not json");
  dir.write("Lanternby/apps/notes.txt", "{}");
  dir.write("Lanternby/pictures/0123456789abcdef.png", "PNG");
  dir.write("Lanternby/pictures/0123456789abcdef.jpg", "JPG-duplicate-id");
  dir.write("Lanternby/pictures/fedcba9876543210.svg", "<svg/>");
  dir.write("Lanternby/pictures/0123456789ABCDEF.png", "upper case id");
  dir.write("Lanternby/pictures/short.png", "short id");
  auto opened = openParty(dir / "party.sqlite", "");
  Party& party = *opened.party;
  EXPECT_EQ(party.importOld(old), "");
  EXPECT_EQ(party.setting("config"), R"({"skip": 3})");
  EXPECT_EQ(party.Load("tiles"), R"({"board": []})");
  EXPECT_FALSE(party.Load("broken"));
  EXPECT_FALSE(party.Load("notes"));
  EXPECT_EQ(party.column("SELECT id || ' ' || mime || ' ' || bytes FROM pictures ORDER BY id"),
            (std::vector<std::string>{"0123456789abcdef image/jpeg JPG-duplicate-id",
                                      "fedcba9876543210 image/svg+xml <svg/>"}));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::is_directory(old + " (copied into Fizzmoot)"));
  EXPECT_EQ(party.importOld(dir / "nowhere"), "");
}

TEST(PartyAtStart, SealedFilesLockAndDamagedFilesAreLogged) {
  struct Case {
    std::string name, content;
    bool sealed;
  };
  // header is the 16-byte start of a plain SQLite file, including its terminating zero. The cases
  // show a file counts as sealed only when it has bytes that differ from this header as far as
  // they go: empty, a prefix of the header or the whole header means plain, and a missing file is
  // not sealed.
  std::string header("SQLite format 3\0", 16);
  for (const Case& c : std::vector<Case>{
           {"empty", "", false},
           {"short header", "SQLite f", false},
           {"full header", header + "rest", false},
           {"other bytes", "ciphertext-bytes-here", true},
           {"short other", "xyz", true},
       }) {
    TempDir dir;
    EXPECT_EQ(partySealed(dir.write("p.sqlite", c.content)), c.sealed) << c.name;
  }
  TempDir dir;
  EXPECT_FALSE(partySealed(dir / "missing.sqlite"));

  std::vector<std::string> lines;
  Logger log = [&](const std::string& line) { lines.push_back(line); };
  // A sealed file gives locked with no party and writes nothing to the log.
  auto locked = openTheParty(dir.write("sealed.sqlite", "enciphered pages"), dir / "old", log);
  EXPECT_TRUE(locked.locked);
  EXPECT_FALSE(locked.party);
  EXPECT_TRUE(lines.empty());

  // The plain header followed by junk is not sealed but fails to open. The result is neither
  // locked nor a party, and exactly one log line of the fixed shape is written.
  auto damaged =
      openTheParty(dir.write("damaged.sqlite", header + std::string(200, 'x')), dir / "old", log);
  EXPECT_FALSE(damaged.locked);
  EXPECT_FALSE(damaged.party);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("The party file won't open (", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("); nothing will be kept this time."), std::string::npos);
}

// A fresh party file takes in the older folder's settings only when it is created. The second
// opening keeps countdown 4 even though the old settings.json now says 9.
TEST(PartyAtStart, ANewFileTakesInTheOlderFolderOnce) {
  TempDir dir;
  dir.write("Lanternby/settings.json", R"({"countdown": 4})");
  std::vector<std::string> lines;
  Logger log = [&](const std::string& line) { lines.push_back(line); };
  auto fresh = openTheParty(dir / "Fizzmoot/party.sqlite", dir / "Lanternby", log);
  ASSERT_TRUE(fresh.party);
  EXPECT_EQ(fresh.party->setting("config"), R"({"countdown": 4})");
  fresh.party->close();
  dir.write("Lanternby/settings.json", R"({"countdown": 9})");
  auto again = openTheParty(dir / "Fizzmoot/party.sqlite", dir / "Lanternby", log);
  EXPECT_EQ(again.party->setting("config"), R"({"countdown": 4})");
  EXPECT_TRUE(lines.empty());
}

// A sealed party keeps what it was given under its passcode: the file starts locked, a wrong
// passcode says so and changes nothing, the right one gives everything back.
TEST(SealedParty, OpensOnlyWithItsPasscode) {
  TempDir dir;
  std::string path = dir / "party.sqlite";
  {
    // Quotes, an ampersand and a literal %00 in the passcode must get through to the opening
    // intact, since the same text must reopen the file below.
    auto opened = openParty(path, "it's 'quoted' & %00");
    ASSERT_EQ(opened.error, "");
    EXPECT_TRUE(opened.party->sealed());
    EXPECT_EQ(opened.party->Save("poll", R"({"q": "kept"})"), "");
  }
  EXPECT_TRUE(partySealed(path));
  std::vector<std::string> lines;
  EXPECT_TRUE(openTheParty(path, dir / "old", [&](const std::string& l) { lines.push_back(l); })
                  .locked);
  EXPECT_EQ(openParty(path, "wrong").error, "that's not the passcode");
  // A zero byte in a passcode is refused with its own message, distinct from a wrong passcode.
  EXPECT_EQ(openParty(path, std::string("it's\0", 5)).error, "a passcode can't hold a zero byte");
  auto again = openParty(path, "it's 'quoted' & %00");
  ASSERT_EQ(again.error, "");
  EXPECT_EQ(again.party->Load("poll"), R"({"q": "kept"})");
}

}  // namespace
}  // namespace fz
