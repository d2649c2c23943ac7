// Erasing everything the App keeps: the folders, the saved passwords, and what is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/erasing.h"
#include "app_fixture.h"

namespace fz::test {
namespace {

namespace fs = std::filesystem;

// Stands in for the password store: each forgetAll bumps the test's counter and returns the
// configured answer, empty meaning success.
class FakeCredentials : public CredentialStore {
 public:
  explicit FakeCredentials(std::string answer, int* calls)
      : answer_(std::move(answer)), calls_(calls) {}
  std::string forgetAll() override {
    ++*calls_;
    return answer_;
  }

 private:
  std::string answer_;
  int* calls_;  // owned by the test
};

class EraseTest : public AppTest {
 protected:
  void withCredentials(std::string answer) {
    // start runs setUp before startup, so the App has this fake from the beginning; forgets lives
    // in the fixture and outlasts the App, which TearDown resets first.
    setUp = [this, answer](App& a) {
      a.credentials = std::make_unique<FakeCredentials>(answer, &forgets);
    };
  }
  // Everything an erase should take: the party, a set-aside party, the window's place,
  // the older folder and its copied sibling, the cache, and links inside that lead out.
  void fillFolders() {
    std::string data = fs::path(partyPath()).parent_path().string();
    // dir.write takes a path relative to the test folder, hence the relative form of the data
    // folder.
    dir.write(fs::path(data).lexically_relative(dir.path()).string() +
                  "/party (locked 2026-01-02 03.04).sqlite",
              "sealed");
    dir.write(fs::path(data).lexically_relative(dir.path()).string() + "/window-frame.json", "{}");
    dir.write("Lanternby/settings.json", "{}");
    dir.write("Lanternby (copied into Fizzmoot)/settings.json", "{}");
    dir.write(cacheName + "/Fizzmoot/downloads/a.mp4", "movie");
    outside = dir.write("outside/keep.txt", "mine");
    // Links lead out of both the data and the cache folders: erasing must remove the links and
    // leave their targets.
    fs::create_directory_symlink(dir / "outside", data + "/link to outside");
    fs::create_symlink(outside, cachePath() + "/link to keep.txt");
  }
  bool exists(const std::string& path) {
    std::error_code ec;
    // symlink_status counts a dangling link as present, and the error_code form keeps a missing
    // path from throwing.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
  }

  int forgets = 0;
  std::string outside;
};

TEST(Erasable, ListsTheFoldersInOrderAndLeavesOutUnknownOnes) {
  struct Case {
    AppPaths paths;
    std::vector<std::string> expected;
  };
  // The older folder's copied sibling is listed only together with the older folder, and empty
  // paths are left out.
  const std::vector<Case> cases = {
      {{"/h/.config/Fizzmoot/party.sqlite", "/h/.config/Lanternby", "/h/.cache/Fizzmoot"},
       {"/h/.config/Fizzmoot", "/h/.config/Lanternby",
        "/h/.config/Lanternby (copied into Fizzmoot)", "/h/.cache/Fizzmoot"}},
      {{"/h/.config/Fizzmoot/party.sqlite", "/h/.config/Lanternby", ""},
       {"/h/.config/Fizzmoot", "/h/.config/Lanternby",
        "/h/.config/Lanternby (copied into Fizzmoot)"}},
      {{"/h/.config/Fizzmoot/party.sqlite", "", ""}, {"/h/.config/Fizzmoot"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(erasable(c.paths), c.expected);
}

TEST_F(EraseTest, RemovesEveryFolderWithOddNamesButNotWhatLinksLeadTo) {
  for (const std::string& odd : {std::string("plain"), std::string("-a 'b' \"c\"\nd")}) {
    SCOPED_TRACE(odd);
    // Each round gets fresh folders; the second name mixes a leading dash, quotes and a newline.
    // The shell outlives the rounds, so quits are compared with the count taken before.
    configName = odd + "/config";
    cacheName = odd + "/cache";
    forgets = 0;
    int quitsBefore = shell.quits();
    withCredentials("");
    start();
    fillFolders();
    ASSERT_EQ(app->SetSettingsText(R"({"countdown": 3})"), "");
    EXPECT_EQ(app->EraseAll(), "");
    for (const std::string& path : erasable({partyPath(), dir / "Lanternby", cachePath()}))
      EXPECT_FALSE(exists(path)) << path;
    EXPECT_TRUE(exists(outside));
    EXPECT_TRUE(exists(dir / "outside"));
    EXPECT_EQ(forgets, 1);
    EXPECT_EQ(shell.quits(), quitsBefore + 1);
    EXPECT_NE(app->LogText().find("Everything Fizzmoot kept is erased."), std::string::npos);
    // Nothing is written again, not even at quit.
    EXPECT_EQ(app->SetSettingsText(R"({"countdown": 4})"), "");
    EXPECT_TRUE(app->erased());
    app.reset();
    // Checked once the App is destroyed, since quitting is the last point where it could write.
    EXPECT_FALSE(exists(fs::path(partyPath()).parent_path().string()));
  }
}

TEST_F(EraseTest, AFailedRemovalIsTheAnswerAndNothingQuitsOrIsSavedAfter) {
  // A name longer than any file system takes can't be removed.
  cacheName = std::string(300, 'x');
  withCredentials(kNoCredentialStore);
  start();
  std::string answer = app->EraseAll();
  // The removal failure becomes the answer; the party folder, removed before it, stays gone, while
  // the credential failure is only logged and the line saying all is erased never appears.
  EXPECT_EQ(answer, "couldn't remove Fizzmoot: file name too long");
  EXPECT_EQ(shell.quits(), 0);
  EXPECT_FALSE(exists(fs::path(partyPath()).parent_path().string()));
  std::string logText = app->LogText();
  EXPECT_NE(logText.find("Couldn't delete the saved passwords: no secret service is running"),
            std::string::npos);
  EXPECT_EQ(logText.find("Everything Fizzmoot kept is erased."), std::string::npos);
  EXPECT_EQ(app->SetSettingsText(R"({"countdown": 4})"), "");
  EXPECT_FALSE(exists(fs::path(partyPath()).parent_path().string()));
}

TEST_F(EraseTest, ALockedPartyIsNotErased) {
  {
    // Opening with a code seals the party; EraseAll then refuses before forgetting passwords,
    // removing files or quitting.
    auto sealed = openParty(partyPath(), "code");
    ASSERT_TRUE(sealed.party) << sealed.error;
  }
  withCredentials("");
  start();
  EXPECT_EQ(app->EraseAll(), "The party is sealed: open it first, or start over");
  EXPECT_TRUE(exists(partyPath()));
  EXPECT_EQ(forgets, 0);
  EXPECT_EQ(shell.quits(), 0);
}

}  // namespace
}  // namespace fz::test
