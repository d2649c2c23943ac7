// Setting a locked party aside: the name with the time, never over another file, and its
// journal along.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "store/set_aside.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

namespace fs = std::filesystem;

// Builds a fixed moment: tm_year counts from 1900 and tm_mon from zero, and the expected names
// write the minute after a dot.
std::tm at() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  return t;
}

std::string contentOf(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SetAside, NamesTheFileByTheTimeAndNeverReplacesOne) {
  test::TempDir dir;
  std::string party = dir.write("party.sqlite", "first");
  SetAside one = setAside(party, at());
  EXPECT_EQ(one.error, "");
  EXPECT_EQ(one.path, dir / "party (locked 2026-12-07 09.05).sqlite");
  EXPECT_EQ(contentOf(one.path), "first");
  // The file was moved, not copied.
  EXPECT_FALSE(fs::exists(party));

  dir.write("party.sqlite", "second");
  dir.write("party.sqlite-journal", "its journal");
  SetAside two = setAside(party, at());
  // Within the same minute the first name is taken, so " 2" goes before the extension, and the
  // earlier file keeps its content.
  EXPECT_EQ(two.path, dir / "party (locked 2026-12-07 09.05) 2.sqlite");
  EXPECT_EQ(contentOf(two.path), "second");
  // The journal moves too, under the new name plus "-journal".
  EXPECT_EQ(contentOf(two.path + "-journal"), "its journal");
  EXPECT_EQ(contentOf(one.path), "first");

  std::string other = dir.write("notes.db", "third");
  // A name not ending in ".sqlite" keeps its whole name and gains ".sqlite".
  EXPECT_EQ(setAside(other, at()).path, dir / "notes.db (locked 2026-12-07 09.05).sqlite");

  SetAside missing = setAside(dir / "nothing.sqlite", at());
  // A missing file yields no path and an error.
  EXPECT_EQ(missing.path, "");
  EXPECT_NE(missing.error, "");
}

}  // namespace
}  // namespace fz
