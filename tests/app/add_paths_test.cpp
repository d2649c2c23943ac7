/*
 * Tests how the app's addPaths and openFile turn dropped folders, files, zips and subtitle files
 * into queue rows, subtitle attachments or log lines, where inserted rows land and how the
 * selection moves, and that nothing is added while the party file is locked. Each test builds its
 * files under dir before start(), then reads the view and log, calling GetView first so the posted
 * jobs have run.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.h"
#include "support/make_media.h"
#include "support/make_zip.h"

namespace fz::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AddPathsTest : public AppTest {
 protected:
  std::string movie(const std::string& name) {
    // Parent folders are made as needed; a movie that can't be made is recorded as a failure, but
    // the test goes on.
    std::string path = dir / name;
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(makeMovie(path)) << path;
    return path;
  }
  // Whether the log has the text once every job posted so far has run.
  bool logged(const std::string& text) {
    app->GetView();
    return app->LogText().find(text) != std::string::npos;
  }
};

TEST_F(AddPathsTest, AFolderAddsItsFilesSortedWithoutHiddenNames) {
  movie("drop/b/Two.mp4");
  movie("drop/a/one.mp4");
  movie("drop/Three.mp4");
  movie("drop/.hidden.mp4");
  movie("drop/.cache/four.mp4");
  dir.write("drop/junk.xyz", "junk");
  // A link from inside the folder back to it: the expected titles hold each movie once, so the
  // walk doesn't follow it into a loop.
  fs::create_directory_symlink(dir / "drop", dir / "drop/a/loop");
  start();
  app->addPaths({dir / "drop"}, -1, -1);
  View v = app->GetView();
  std::vector<std::string> titles;
  for (const Row& r : v.Rows)
    titles.push_back(r.Title);
  // Only a file's own name counts as hidden: files in hidden folders are taken.
  EXPECT_EQ(titles, (std::vector<std::string>{"Four", "One", "Two", "Three"}));
  EXPECT_EQ(v.Rows[0].Icon, "video");
  EXPECT_EQ(v.Rows[0].Length, "0:00:01");
  EXPECT_FALSE(v.Rows[0].Off);
  // The log line names the file and its length.
  EXPECT_TRUE(logged("Queued one.mp4 (0:00:01)"));
}

TEST_F(AddPathsTest, FilesAreSortedIntoEntriesSubtitlesAndTheLog) {
  std::string song = dir / "song.mp3";
  ASSERT_TRUE(makeSound(song));
  std::string noExtension = dir / "clip";
  ASSERT_TRUE(makeMovie(noExtension + ".mkv"));
  // The movie loses its extension, so it can only be recognised from its contents.
  fs::rename(noExtension + ".mkv", noExtension);
  std::string junk = dir.write("notes.xyz", "not media");
  std::string fakeDb = dir.write("fake.sqlite", "not a database at all");
  std::string text = dir.write("readme.md", "# hi");
  start();
  app->addPaths({song, noExtension, junk, fakeDb, text}, -1, -1);
  View v = app->GetView();
  // Three rows (song, clip, readme); the other two files only leave log lines.
  ASSERT_EQ(v.Rows.size(), 3u);
  EXPECT_EQ(v.Rows[0].Icon, "audio");
  EXPECT_EQ(v.Rows[1].Icon, "video");  // accepted because ffmpeg can play it
  EXPECT_EQ(v.Rows[2].Icon, "text");
  EXPECT_TRUE(logged("Not a video, sound, document, database or zip file, skipped: notes.xyz"));
  EXPECT_TRUE(logged("Not a SQLite database, skipped: fake.sqlite"));
}

TEST_F(AddPathsTest, DamagedMediaIsQueuedWithANote) {
  std::string good = movie("good.mp4");
  std::string truncated = dir / "truncated.mp4";
  {
    // A third of the good movie's bytes, so the copy is cut off partway.
    std::string bytes(fs::file_size(good) / 3, '\0');
    FILE* in = std::fopen(good.c_str(), "rb");
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), in), bytes.size());
    std::fclose(in);
    dir.write("truncated.mp4", bytes);
  }
  // 4096 bytes of 0x7f under a video extension, so its contents don't match what the extension
  // claims.
  std::string garbage = dir.write("garbage.mkv", std::string(4096, '\x7f'));
  start();
  app->addPaths({truncated, garbage}, -1, -1);
  View v = app->GetView();
  ASSERT_EQ(v.Rows.size(), 2u);
  EXPECT_TRUE(v.Rows[1].Off);
  // The damaged file stays queued but switched off, with a note in parentheses after its title.
  EXPECT_NE(v.Rows[1].Title.find("Garbage  ("), std::string::npos) << v.Rows[1].Title;
}

TEST_F(AddPathsTest, InsertingBetweenRowsShiftsTheSelection) {
  saveConfigJson({{"queue", queueOf({"a.mp4", "b.mp4", "c.mp4", "d.mp4"})}, {"welcomed", true}});
  std::string x = movie("x.mp4"), y = movie("y.mp4"), z = movie("z.mp4");
  start();
  app->Select(3);
  // Row 3 (D) is selected; inserting three rows before index 2 moves D to 6, and the selection
  // follows it.
  app->addPaths({x, y, z}, -1, 2);
  View v = app->GetView();
  std::vector<std::string> titles;
  for (const Row& r : v.Rows)
    titles.push_back(r.Title);
  EXPECT_EQ(titles, (std::vector<std::string>{"A", "B", "X", "Y", "Z", "C", "D"}));
  EXPECT_EQ(v.Selected, 6);
  // An insertion index past the end appends.
  app->addPaths({x}, -1, 99);
  EXPECT_EQ(app->GetView().Rows.back().Title, "X");
}

TEST_F(AddPathsTest, SubtitleFilesAttachToARowAndNeverBecomeEntries) {
  std::string m = movie("movie.mp4");
  std::string srt = dir.write("movie.en.srt", "1\n00:00:00,000 --> 00:00:01,000\nHello\n");
  std::string other = dir.write("other.fr.srt", "1\n00:00:00,000 --> 00:00:01,000\nSalut\n");
  start();
  app->addPaths({m}, -1, -1);
  ASSERT_EQ(app->GetView().Rows.size(), 1u);
  Json item = settings()["queue"][0];
  ASSERT_EQ(item["subtitles"].size(), 1u);  // the file beside it was found when it was queued
  EXPECT_EQ(item["subs"]["mode"], "viewers");

  // Row 0 as the target attaches the subtitle file to that row: its files list gains it and its
  // subtitles get a second track whose language "fr" comes from the file name.
  app->addPaths({other}, 0, -1);
  item = settings()["queue"][0];
  EXPECT_EQ(app->GetView().Rows.size(), 1u);
  EXPECT_EQ(item["subs"]["files"], Json::array({other}));
  ASSERT_EQ(item["subtitles"].size(), 2u);
  EXPECT_EQ(item["subtitles"][1]["lang"], "fr");
  EXPECT_TRUE(logged("Subtitles other.fr.srt added to movie.mp4."));

  app->Select(-1);
  // With no selection and no target row, a subtitle file has nowhere to go: a hint is logged and
  // the row keeps its one file.
  app->addPaths({other}, -1, -1);
  EXPECT_TRUE(
      logged("Drop other.fr.srt onto a movie (or select one first) to give it those subtitles."));
  EXPECT_EQ(settings()["queue"][0]["subs"]["files"].size(), 1u);
}

TEST_F(AddPathsTest, AZipIsUnpackedBesideItselfAndItsMediaQueued) {
  std::string m = movie("inside.mp4");
  std::string bytes;
  {
    FILE* in = std::fopen(m.c_str(), "rb");
    bytes.resize(fs::file_size(m));
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), in), bytes.size());
    std::fclose(in);
  }
  // One entry's name climbs out of the folder; the check below shows nothing was written above
  // dir.
  std::string zip = makeZip(
      dir / "films.zip",
      {{"Films/inside.mp4", bytes}, {"Films/../../escape.mp4", bytes}, {"Films/readme.xyz", "x"}});
  start();
  app->addPaths({zip}, -1, -1);
  EXPECT_TRUE(logged("Unpacked films.zip into " + (dir / "Films")));
  ASSERT_EQ(app->GetView().Rows.size(), 1u);
  EXPECT_EQ(settings()["queue"][0]["path"], dir / "Films/inside.mp4");
  EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "escape.mp4"));

  // The file starts with a zip's signature but is not a zip.
  dir.write("broken.zip", "PK not really");
  app->addPaths({dir / "broken.zip"}, -1, -1);
  EXPECT_TRUE(logged("Couldn't unpack broken.zip: "));
}

TEST_F(AddPathsTest, NothingIsAddedWhileLocked) {
  fs::create_directories(fs::path(partyPath()).parent_path());
  // A party file whose bytes are no SQLite database is in place before start.
  dir.write("config/Fizzmoot/party.sqlite", "sealed bytes");
  std::string m = movie("m.mp4");
  start();
  app->addPaths({m}, -1, -1);
  EXPECT_TRUE(app->GetView().Rows.empty());
  EXPECT_EQ(app->LogText().find("Queued"), std::string::npos);
}

TEST_F(AddPathsTest, FilesOpenedInABurstArriveAsOneAdditionInOrder) {
  std::string a = movie("c_first.mp4"), b = movie("a_second.mp4"), c = movie("b_third.mp4");
  start();
  app->openFile(a);
  app->openFile(b);
  app->openFile(c);
  std::vector<Row> rows;
  // The openings arrive asynchronously, so the rows are polled up to 100 times 50 ms.
  for (int i = 0; i < 100 && (rows = app->GetView().Rows).size() < 3; ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(rows.size(), 3u);
  // The rows follow the order of the calls, not the file names.
  EXPECT_EQ(rows[0].Title, "C First");
  EXPECT_EQ(rows[1].Title, "A Second");
  EXPECT_EQ(rows[2].Title, "B Third");
}

}  // namespace
}  // namespace fz::test
