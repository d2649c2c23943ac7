/*
 * Tests the app's view, welcome, preferences, sound offset, settings text and quitting through the
 * AppTest fixture. Each test writes any saved settings with saveConfigJson before calling start(),
 * because the app reads them when it starts. Results are read back through GetView, GetPrefs,
 * settings() and the fake shell's event log and menu labels. Calling app.reset() and then start()
 * again stands for a restart over the same files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.h"

namespace fz::test {
namespace {

using namespace std::chrono_literals;

TEST_F(AppTest, RowsShowEachKindWithItsLength) {
  // One entry for each kind of row. m/gone.mp4 is never written, so it is missing on disk. The
  // size 3 << 20 is 3145728 bytes, which the view shows as "3.0 MB".
  Json queue = Json::array({
      {{"path", dir.write("m/the.big.sleep.1946.1080p.mkv", "")}, {"duration", 3909.5}},
      {{"path", dir.write("m/left.mp4", "")}, {"duration", 7200}, {"paused", 2400}},
      {{"path", dir.write("m/song.mp3", "")}, {"kind", "audio"}, {"duration", 42}},
      {{"path", dir.write("m/book.pdf", "")}, {"kind", "pdf"}, {"pages", 12}, {"page", 1}},
      {{"path", dir.write("m/notes.md", "")}, {"kind", "text"}},
      {{"path", dir.write("m/data.db", "")}, {"kind", "db"}, {"size", 3 << 20}},
      {{"path", dir.write("m/broken.avi", "")}, {"note", "nothing to play"}},
      {{"path", dir.write("m/again.mp4", "")}, {"note", "didn't play"}},
      {{"path", dir / "m/gone.mp4"}},
      {{"path", dir.write("m/link.mp4", "")}, {"url", "https://example.org/link.mp4"}},
  });
  // With position 1, only the first row comes back Played.
  saveConfigJson({{"queue", queue}, {"position", 1}});
  start();
  // The watcher marks the missing file within its first round.
  View v;
  // Polls up to 50 times 20 ms apart, about one second, until row 8 (the missing file) turns Off;
  // v keeps the last view taken.
  for (int i = 0; i < 50 && !(v = app->GetView()).Rows[8].Off; ++i)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(v.Rows.size(), 10u);
  struct Expect {
    std::string title, icon, length;
    bool played, off;
  };
  // 3909.5 s shows as 1:05:09 (3600 + 300 + 9, the half second dropped), and a pause at 2400 of
  // 7200 s reads "0:40:00 of 2:00:00". A note follows the title after two spaces. "nothing to
  // play" turns a row Off but "didn't play" does not, and a row with a url shows the download icon
  // and is Off.
  std::vector<Expect> want = {
      {"The Big Sleep 1946", "video", "1:05:09", true, false},
      {"Left", "video", "0:40:00 of 2:00:00", false, false},
      {"Song", "audio", "0:00:42", false, false},
      {"Book", "pdf", "12 pages", false, false},
      {"Notes", "text", "MD", false, false},
      {"Data", "db", "3.0 MB", false, false},
      {"Broken  (nothing to play)", "video", "", false, true},
      {"Again  (didn't play)", "video", "", false, false},
      {"Gone", "video", "", false, true},
      {"Link", "download", "", false, true},
  };
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(v.Rows[i].Title, want[i].title);
    EXPECT_EQ(v.Rows[i].Icon, want[i].icon);
    EXPECT_EQ(v.Rows[i].Length, want[i].length);
    EXPECT_EQ(v.Rows[i].Played, want[i].played);
    EXPECT_EQ(v.Rows[i].Off, want[i].off);
    EXPECT_FALSE(v.Rows[i].Now);
  }
  // Nothing is playing, so the serialised slider is off over 0..1 with an empty label.
  Json j = v;
  EXPECT_EQ(j["slider"],
            Json::parse(R"({"on":false,"min":0,"max":1,"value":0,"label":"","pages":false})"));
  EXPECT_EQ(v.Play, "play");
  EXPECT_FALSE(v.PlayOn);
}

TEST_F(AppTest, AMissingFileComesBackWhenItReturns) {
  std::string path = dir.write("m/movie.mp4", "");
  saveConfigJson({{"queue", Json::array({{{"path", path}}})}});
  start();
  EXPECT_FALSE(app->GetView().Rows[0].Off);
  std::filesystem::rename(path, path + ".away");
  bool off = false;
  // Waits up to 80 rounds of 100 ms, eight seconds, for the watcher to see the file gone; the
  // second loop waits as long for it to return.
  for (int i = 0; i < 80 && !off; ++i, std::this_thread::sleep_for(100ms))
    off = app->GetView().Rows[0].Off;
  EXPECT_TRUE(off);
  std::filesystem::rename(path + ".away", path);
  for (int i = 0; i < 80 && off; ++i, std::this_thread::sleep_for(100ms))
    off = app->GetView().Rows[0].Off;
  EXPECT_FALSE(off);
}

TEST_F(AppTest, TheViewIsSentOnlyWhenItChanges) {
  saveConfigJson({{"queue", queueOf({"a.mp4", "b.mp4"})}, {"welcomed", true}});
  start();
  app->GetView();
  std::this_thread::sleep_for(1200ms);  // the half-second tick publishes, but nothing changed
  // Counts the view events once the tick has had time to publish, so later counts only measure
  // what Select adds.
  int views = shell.count("view");
  EXPECT_GE(views, 1);
  // A new selection is a change, so exactly one more view is sent, and it carries the new index.
  app->Select(1);
  app->GetView();
  EXPECT_EQ(shell.count("view"), views + 1);
  Json last = shell.events().back().second;
  EXPECT_EQ(last["selected"], 1);
  // Selecting the row already selected changes nothing, so the count must stay at views + 1.
  app->Select(1);
  app->GetView();
  EXPECT_EQ(shell.count("view"), views + 1);
}

TEST_F(AppTest, WelcomeOnceOnAFirstRunWithAnEmptyQueue) {
  start();
  EXPECT_TRUE(app->Welcome());
  EXPECT_FALSE(app->Welcome());
  // The welcome is remembered across a restart, so a second first run does not welcome again.
  app.reset();
  start();
  EXPECT_FALSE(app->Welcome());
}

TEST_F(AppTest, WelcomeWithASavedQueueIsFalseButRecorded) {
  saveConfigJson({{"queue", queueOf({"a.mp4"})}});
  start();
  EXPECT_FALSE(app->Welcome());
  EXPECT_EQ(settings()["welcomed"], true);
}

TEST_F(AppTest, ASealedPartyStartsLocked) {
  std::filesystem::create_directories(std::filesystem::path(partyPath()).parent_path());
  // Content without SQLite's header is taken as an enciphered party, so the app starts sealed and
  // locked with no rows and no selection.
  dir.write("config/Fizzmoot/party.sqlite", "enciphered pages, not SQLite's header");
  start();
  View v = app->GetView();
  EXPECT_TRUE(v.Locked);
  EXPECT_TRUE(v.Sealed);
  EXPECT_TRUE(v.Rows.empty());
  EXPECT_EQ(v.Selected, -1);
  EXPECT_EQ(v.slider.Max, 0);
  EXPECT_FALSE(app->Welcome());
  Prefs p = app->GetPrefs();
  EXPECT_EQ(app->SetPrefs(p), "The party is sealed: open it first");
  EXPECT_EQ(app->SetSound(1), "The party is sealed: open it first");
  // The sixth item of the Party menu offers encryption while the party is sealed.
  EXPECT_EQ(shell.menuLabel("Party", 5), "Use Encryption\u2026");
}

TEST_F(AppTest, PreferencesAreCheckedSavedAndReadBack) {
  start();
  Prefs p = app->GetPrefs();
  EXPECT_EQ(p.Bitrate, 2500);
  EXPECT_EQ(p.Countdown, 10);
  EXPECT_EQ(p.Update.Version, "dev");
  EXPECT_EQ(p.SoundFor, "");
  p.Bitrate = 3000;
  // 3000 is not among the offered bandwidths and is refused; 6000 is taken and saved as the string
  // "6000k".
  EXPECT_EQ(app->SetPrefs(p), "That isn't a bandwidth Fizzmoot offers");
  p.Bitrate = 6000;
  p.Countdown = 4;
  p.Preset = "medium";
  p.MaxViewers = 0;
  EXPECT_EQ(app->SetPrefs(p), "");
  Json saved = settings();
  EXPECT_EQ(saved["bitrate"], "6000k");
  EXPECT_EQ(saved["countdown"], 4);
  EXPECT_EQ(saved["preset"], "medium");
  EXPECT_EQ(saved["max_viewers"], 0);
  app.reset();
  start();
  EXPECT_EQ(app->GetPrefs().Bitrate, 6000);
}

TEST_F(AppTest, TheSoundMovesOnlyWhileAMoviePlays) {
  start();
  // The ±3 s range is checked first; 0.123 is in range but is refused because no movie is playing.
  EXPECT_EQ(app->SetSound(3.5), "The sound moves at most 3 seconds either way");
  EXPECT_EQ(app->SetSound(-3.01), "The sound moves at most 3 seconds either way");
  EXPECT_EQ(app->SetSound(0.123), "Play a movie to move its sound");
}

TEST_F(AppTest, SettingsTextRoundTripsAndReportsBadJson) {
  start();
  std::string text = app->SettingsText();
  EXPECT_EQ(text.find("no_sandbox"), std::string::npos);
  EXPECT_NE(text.find("\n  \"bitrate\": \"2500k\""), std::string::npos);
  std::string bad = app->SetSettingsText("{\"skip\": ");
  EXPECT_EQ(bad.rfind("That isn't JSON the settings can read: ", 0), 0u) << bad;
  // The text is parsed as JSON but {"skip": true} is still refused.
  EXPECT_NE(app->SetSettingsText(R"({"skip": true})"), "");
  // Text written this way skips the bandwidth check that SetPrefs makes, so "3000k" is kept. A
  // null queue becomes an empty array, and position 5 falls to 0 over that empty queue.
  EXPECT_EQ(app->SetSettingsText(R"({"bitrate": "3000k", "queue": null, "position": 5})"), "");
  Json j = settings();
  EXPECT_EQ(j["bitrate"], "3000k");  // taken as written
  EXPECT_EQ(j["queue"], Json::array());
  EXPECT_EQ(j["position"], 0);
}

TEST_F(AppTest, QuittingSavesAndEmptiesNothingElse) {
  saveConfigJson({{"queue", queueOf({"a.mp4"})}});
  start();
  shell.setClipboardText("some other text");
  EXPECT_TRUE(app->beforeClose());
  app->shutdown();
  EXPECT_EQ(shell.clipboardText(), "some other text");
  // Reopens the saved party with an empty passphrase to show that shutdown wrote the one-entry
  // queue.
  auto opened = openParty(partyPath(), "");
  auto saved = Json::parse(*opened.party->setting("config"));
  EXPECT_EQ(saved["queue"].size(), 1u);
}

}  // namespace
}  // namespace fz::test
