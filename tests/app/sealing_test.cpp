// Unlocking a sealed party, starting over beside it, and sealing, re-keying and unsealing it
// through the App, with a sleeper that records the delays instead of passing them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/bindings.h"
#include "app_fixture.h"
#include "store/opening.h"

namespace fz::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Stores each requested delay and returns at once, so backoff is checked without waiting. The
// mutex is needed because the burst test calls Unlock from twenty threads.
class RecordingSleeper : public Sleeper {
 public:
  void sleep(Clock::duration delay) override {
    std::lock_guard lock(mu_);
    delays_.push_back(delay);
  }
  std::vector<Clock::duration> delays() {
    std::lock_guard lock(mu_);
    return delays_;
  }

 private:
  std::mutex mu_;
  std::vector<Clock::duration> delays_;
};

class SealingTest : public AppTest {
 protected:
  SealingTest() {
    // Hands the one shared sleeper to each App given to the fixture's setUp hook. Delays from
    // every app a test starts land in the same list.
    setUp = [this](App& a) { a.sleeper = sleeper; };
  }

  // A sealed party file holding a configuration with the given countdown.
  void sealedParty(const std::string& passcode, int countdown) {
    // Opening a new party file with a passcode leaves it sealed. The countdown stored as JSON text
    // under "config" later shows whether an unlock reached the saved settings.
    auto opened = openParty(partyPath(), passcode);
    ASSERT_TRUE(opened.party) << opened.error;
    opened.party->setSetting("config", Json{{"countdown", countdown}}.dump());
  }

  std::string log() { return app->LogText(); }

  std::shared_ptr<RecordingSleeper> sleeper = std::make_shared<RecordingSleeper>();
};

TEST_F(SealingTest, WrongPasscodesWaitLongerEachTimeUpToHalfAMinute) {
  sealedParty("right one", 7);
  start();
  ASSERT_TRUE(app->GetView().Locked);
  // Ten attempts record nine delays. The right passcode, tried tenth, still waits the capped 30 s
  // before it is checked.
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(app->Unlock("wrong"), "that's not the passcode");
  EXPECT_TRUE(app->GetView().Locked);
  EXPECT_EQ(app->Unlock("right one"), "");
  // The first attempt waits nothing; each wrong one doubles the next wait from half a second.
  std::vector<Clock::duration> expected = {500ms, 1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s};
  EXPECT_EQ(sleeper->delays(), expected);
  EXPECT_FALSE(app->GetView().Locked);
  EXPECT_EQ(settings()["countdown"], 7);
  // Open: a further attempt does nothing and waits nothing.
  EXPECT_EQ(app->Unlock("wrong"), "");
  // An open party adds no delay for further attempts.
  EXPECT_EQ(sleeper->delays().size(), expected.size());
  EXPECT_TRUE(app->GetView().Sealed);
}

TEST_F(SealingTest, OddPasscodesAreRefusedOrOpenWhatTheySealed) {
  struct Case {
    std::string sealedWith, tried, answer;
  };
  const std::string longOne(10000, 'k');
  // Quotes, URL-like text, percent escapes and a 10,000-character code all round-trip unchanged. A
  // zero byte is refused outright, and a prefix of the code is simply wrong.
  const std::vector<Case> cases = {
      {"it's \"quoted\"", "it's \"quoted\"", ""},
      {"a&vfs=unix", "a&vfs=unix", ""},
      {"%00", "%00", ""},
      {longOne, longOne, ""},
      {"zero", std::string("ze\0ro", 5), "a passcode can't hold a zero byte"},
      {"zero", "ze", "that's not the passcode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tried.substr(0, 20));
    // Removing the file lets each case seal a new party. The app.reset() at the end drops the app
    // before the next start.
    fs::remove(partyPath());
    sealedParty(c.sealedWith, 3);
    start();
    EXPECT_EQ(app->Unlock(c.tried), c.answer);
    EXPECT_EQ(app->GetView().Locked, !c.answer.empty());
    app.reset();
  }
}

TEST_F(SealingTest, ABurstOfAttemptsOpensThePartyOnceWhileOtherCallsAnswer) {
  sealedParty("open sesame", 4);
  start();
  ASSERT_TRUE(app->GetView().Locked);  // after the start's own jobs, the first menu among them
  // Counts menu builds so far, so the check afterwards sees only those caused by the burst.
  int menusBefore = shell.menus();
  std::atomic<int> finished{0};
  std::vector<std::string> answers(20);
  std::vector<std::thread> attempts;
  for (int i = 0; i < 20; ++i)
    attempts.emplace_back([&, i] {
      // Even threads guess wrong and odd threads send the right code, all twenty racing.
      answers[i] = app->Unlock(i % 2 == 0 ? "guess " + std::to_string(i) : "open sesame");
      ++finished;
    });
  // The job loop stays free while the attempts derive their keys one after another.
  int viewsDuringBurst = 0;
  // GetView keeps answering while attempts run; only views answered before the last attempt
  // finished are counted.
  while (finished < 20) {
    (void)app->GetView();
    if (finished < 20) ++viewsDuringBurst;
  }
  for (std::thread& t : attempts)
    t.join();
  EXPECT_GT(viewsDuringBurst, 0);
  for (int i = 0; i < 20; ++i) {
    if (i % 2 == 1)
      EXPECT_EQ(answers[i], "") << i;
    else
      EXPECT_TRUE(answers[i] == "" || answers[i] == "that's not the passcode") << answers[i];
  }
  EXPECT_FALSE(app->GetView().Locked);
  EXPECT_EQ(shell.menus(), menusBefore + 1) << "one opening rebuilds the menu once";
  EXPECT_EQ(settings()["countdown"], 4);
}

TEST_F(SealingTest, StartOverSetsTheLockedPartyAsideAndOpensAFreshOne) {
  sealedParty("forgotten", 9);
  start();
  // Keeps the sealed file's bytes, to compare with the copy set aside by StartOver.
  std::string sealedBytes = [&] {
    std::ifstream in(partyPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_EQ(app->StartOver(), "");
  EXPECT_FALSE(app->GetView().Locked);
  EXPECT_FALSE(app->GetView().Sealed);
  EXPECT_NE(settings()["countdown"], 9);

  std::vector<std::string> aside;
  // Finds the set-aside copy by the " (locked " in its name; exactly one must exist, holding the
  // same bytes.
  for (const auto& entry : fs::directory_iterator(fs::path(partyPath()).parent_path()))
    if (entry.path().filename().string().find(" (locked ") != std::string::npos)
      aside.push_back(entry.path().string());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_NE(log().find("The locked party is kept as " + aside[0]), std::string::npos) << log();
  std::ifstream in(aside[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), sealedBytes);
  EXPECT_FALSE(partySealed(partyPath()));

  // Open now: starting over again does nothing.
  EXPECT_EQ(app->StartOver(), "");
  // The repeated StartOver adds no file: the directory still holds only the set-aside copy and the
  // fresh party.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry :
       fs::directory_iterator(fs::path(partyPath()).parent_path()))
    ++files;
  EXPECT_EQ(files, 2u);
}

TEST_F(SealingTest, SealingOnChangedAndOffKeepsTheSettings) {
  start();
  ASSERT_EQ(app->SetSettingsText(R"({"countdown": 12})"), "");
  struct Step {
    std::string current, next, answer;
    bool sealedAfter;
    std::string menuItem;  // the Party menu's item after the separator
  };
  // Steps run in order on one party: seal, then a wrong current code, then a zero byte. Next comes
  // a re-key, after which the old code fails, and finally an empty new code unseals. The countdown
  // of 12 survives every step.
  const std::vector<Step> steps = {
      {"", "first code", "", true, "Encryption Is On"},
      {"wrong", "", "that's not the passcode", true, "Encryption Is On"},
      {"first code", std::string("a\0b", 3), "a passcode can't hold a zero byte", true,
       "Encryption Is On"},
      {"first code", "second 'code'", "", true, "Encryption Is On"},
      {"first code", "", "that's not the passcode", true, "Encryption Is On"},
      {"second 'code'", "", "", false, "Use Encryption\u2026"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.current + " -> " + s.next);
    EXPECT_EQ(app->SetPasscode(s.current, s.next), s.answer);
    EXPECT_EQ(partySealed(partyPath()), s.sealedAfter);
    EXPECT_EQ(app->GetView().Sealed, s.sealedAfter);
    EXPECT_EQ(shell.menuLabel("Party", 5), s.menuItem);
    EXPECT_EQ(settings()["countdown"], 12);
  }
}

TEST_F(SealingTest, ASealedPartyOpensAgainWithItsPasscodeAndItsSettings) {
  start();
  ASSERT_EQ(app->SetSettingsText(R"({"countdown": 21})"), "");
  ASSERT_EQ(app->SetPasscode("", "kept"), "");
  // Shutting down and dropping the app lets the next start find the sealed file locked.
  app->shutdown();
  app.reset();
  EXPECT_TRUE(partySealed(partyPath()));
  start();
  EXPECT_TRUE(app->GetView().Locked);
  // While locked, sealing is refused.
  EXPECT_EQ(app->SetPasscode("", "x"), "Nothing is being kept, so there's nothing to seal");
  EXPECT_EQ(app->Unlock("kept"), "");
  EXPECT_EQ(settings()["countdown"], 21);
}

TEST_F(SealingTest, ThePageReachesTheOperationsByNameWithTextArguments) {
  start();
  // AppBindings calls App operations by name with Json arguments. A wrong argument count or a
  // non-string argument throws std::invalid_argument.
  AppBindings bindings(*app);
  struct Case {
    std::string name;
    Json args;
    std::optional<Json> answer;  // none: the arguments are refused
  };
  const std::vector<Case> cases = {
      {"Unlock", Json::array({"anything"}), Json("")},  // open: nothing to do
      {"StartOver", Json::array(), Json("")},
      {"SetPasscode", Json::array({"", "sealed now"}), Json("")},
      {"SetPasscode", Json::array({"not it", ""}), Json("that's not the passcode")},
      {"SetPasscode", Json::array({"sealed now"}), std::nullopt},
      {"Unlock", Json::array({42}), std::nullopt},
      {"SetPasscode", Json::array({"sealed now", ""}), Json("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    if (c.answer) {
      EXPECT_EQ(bindings.call(c.name, c.args), c.answer);
    } else {
      EXPECT_THROW(bindings.call(c.name, c.args), std::invalid_argument);
    }
  }
  // The final SetPasscode with an empty new code has unsealed the party again.
  EXPECT_FALSE(partySealed(partyPath()));
}

}  // namespace
}  // namespace fz::test
