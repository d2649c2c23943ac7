/*
 * Tests keepInZip's filter on entry names, and unzip, which unpacks an archive into a new folder
 * beside it and reports that folder or an error. The folder is the top folder every kept entry
 * shares; without one it takes the archive's name; and when the name is taken a number is added.
 * Dropped names, the link entry and escaping paths are never written. An archive that would grow
 * far beyond its size leaves no folder, and a damaged or missing one reports an error.
 */
#include "docs/zip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/make_zip.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

namespace fs = std::filesystem;
using test::makeZip;
using test::TempDir;

// Reads a whole file; a file that cannot be opened gives an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Zip, KeptEntryNames) {
  struct Case {
    std::string name;
    bool kept;
  };
  // Names that are empty or absolute, or that hold a '..' segment, a part starting with a dot or a
  // __MACOSX part, are dropped. a..b/c is kept, so the check works on whole segments, not on
  // substrings.
  for (const Case& c : std::vector<Case>{
           {"movie.mp4", true},
           {"season/ep1.mkv", true},
           {"season/", true},
           {"", false},
           {"/etc/passwd", false},
           {"../escape.mp4", false},
           {"a/../../escape.mp4", false},
           {".hidden", false},
           {"a/.DS_Store", false},
           {"__MACOSX/a.mp4", false},
           {"a/__MACOSX/b", false},
           {"a..b/c", true},
       })
    EXPECT_EQ(keepInZip(c.name), c.kept) << c.name;
}

TEST(Zip, UnpacksIntoTheCommonTopFolderBesideTheArchive) {
  TempDir dir;
  std::string zip = makeZip(dir / "pack.zip", {{"Show/", ""},
                                               {"Show/ep1.mkv", "one"},
                                               {"Show/extras/ep2.mkv", "two"},
                                               {"__MACOSX/Show/._ep1.mkv", "junk"},
                                               {"Show/.hidden", "hidden"}});
  Unzipped out = unzip(zip);
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.folder, dir / "Show");
  EXPECT_EQ(read(dir / "Show/ep1.mkv"), "one");
  EXPECT_EQ(read(dir / "Show/extras/ep2.mkv"), "two");
  EXPECT_FALSE(fs::exists(dir / "Show/.hidden"));
  EXPECT_FALSE(fs::exists(dir / "__MACOSX"));
  struct stat st {};
  ASSERT_EQ(stat((dir / "Show/ep1.mkv").c_str(), &st), 0);
  // The permission bits of an unpacked file are expected to be exactly 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // A second unpacking finds the name taken and picks the next free one.
  Unzipped again = unzip(zip);
  // Show already exists from the first run, so the second run gets 'Show 2'.
  EXPECT_EQ(again.folder, dir / "Show 2");
  EXPECT_EQ(read(dir / "Show 2/ep1.mkv"), "one");
}

TEST(Zip, WithoutACommonFolderUsesTheArchiveName) {
  TempDir dir;
  std::string zip =
      makeZip(dir / "mixed.zip", {{"a.mp4", "a"}, {"b/c.mp4", "c"}, {"link.mp4", "/etc", true}});
  Unzipped out = unzip(zip);
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.folder, dir / "mixed");
  EXPECT_EQ(read(dir / "mixed/a.mp4"), "a");
  EXPECT_EQ(read(dir / "mixed/b/c.mp4"), "c");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "mixed/link.mp4")));
}

TEST(Zip, HostileArchivesStayInsideTheirFolder) {
  TempDir dir;
  std::string zip = makeZip(dir / "evil.zip", {{"../outside.txt", "x"},
                                               {"/tmp/absolute.txt", "x"},
                                               {"ok/../../up.txt", "x"},
                                               {"fine.txt", "fine"}});
  Unzipped out = unzip(zip);
  EXPECT_EQ(out.error, "");
  EXPECT_EQ(out.folder, dir / "evil");
  EXPECT_FALSE(fs::exists(dir / "outside.txt"));
  EXPECT_FALSE(fs::exists(dir / "up.txt"));
  EXPECT_EQ(read(dir / "evil/fine.txt"), "fine");
}

TEST(Zip, RefusesArchivesThatWouldUnpackToFarMore) {
  TempDir dir;
  // 25 MiB of zeros compresses to under 1 MiB, which is asserted below, so the growth ratio alone
  // must trigger the refusal.
  std::string zeros(25 << 20, '\0');
  std::string zip = makeZip(dir / "bomb.zip", {{"zeros.bin", zeros}});
  ASSERT_LT(fs::file_size(zip), 1u << 20);
  Unzipped out = unzip(zip);
  EXPECT_EQ(out.error, "it would unpack to far more than it is");
  EXPECT_EQ(out.folder, "");
  EXPECT_FALSE(fs::exists(dir / "bomb"));
}

TEST(Zip, DamagedArchivesReportAnError) {
  TempDir dir;
  // Starts with the zip local-header signature, but nothing valid follows it.
  Unzipped out = unzip(dir.write("broken.zip", "PK\x03\x04 this is not really a zip"));
  EXPECT_NE(out.error, "");
  EXPECT_EQ(out.folder, "");
  EXPECT_NE(unzip(dir / "missing.zip").error, "");
}

}  // namespace
}  // namespace fz
