// The queue played from end to end through the real encoder and media server, inside a
// private network namespace.
#include <gtest/gtest.h>

#include <thread>

#include "../app_fixture.h"
#include "media/tools.h"
#include "support/http_get.h"
#include "support/make_media.h"

namespace fz::test {
namespace {

using namespace std::chrono_literals;

class PlaybackLive : public AppTest {
 protected:
  static void SetUpTestSuite() {
    setToolPath();
    // Host folders of this run only: other tests may host at the same time.
    tmp_ = new TempDir;
    setenv("TMPDIR", tmp_->path().c_str(), 1);
  }
  static void TearDownTestSuite() { delete tmp_; }
  static inline TempDir* tmp_ = nullptr;

  template <class P>
  View waitView(P ready, std::chrono::milliseconds limit, const char* what) {
    View v;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready(v = app->GetView())) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "timed out waiting for " << what << "\n" << app->LogText();
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    return v;
  }
  bool waitLog(const std::string& text, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (app->LogText().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  void startWithMovies(const std::vector<std::pair<std::string, double>>& movies) {
    Json queue = Json::array();
    for (auto& [name, seconds] : movies) {
      std::string path = dir / name;
      ASSERT_TRUE(makeMovie(path, seconds));
      queue.push_back({{"path", path}, {"duration", seconds}});
    }
    saveConfigJson({{"queue", queue}, {"countdown", 1}, {"welcomed", true}});
    start();
    View v = waitView([](const View& v) { return v.PlayOn; }, 30s, "the host");
    ASSERT_TRUE(v.LinkOn);
  }
};

TEST_F(PlaybackLive, PlaysTheQueueThroughCountdownsToItsEnd) {
  startWithMovies({{"first.mp4", 2}, {"second.mp4", 2}});
  View v = app->GetView();
  EXPECT_TRUE(v.LinkPress);
  EXPECT_EQ(v.LinkNote, "Wi-Fi only");
  app->LinkClicked();
  v = waitView([](const View& v) { return v.LinkNote == "Copied"; }, 5s, "the copied note");
  std::optional<std::string> copied = shell.clipboardText();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->rfind("http://127.0.0.1:8765/", 0), 0u) << *copied;
  EXPECT_EQ(copied->size(), std::string("http://127.0.0.1:8765/").size() + 23);
  waitView([](const View& v) { return v.LinkNote != "Copied"; }, 5s, "the note to go");

  app->PlayClicked();
  v = waitView([](const View& v) { return v.Play == "stop" && !v.Rows.empty() && v.Rows[0].Now; },
               10s, "the first item");
  v = waitView([](const View& v) { return v.slider.On; }, 20s, "the movie's slider");
  EXPECT_EQ(v.slider.Max, 2);
  EXPECT_FALSE(v.slider.Pages);
  ASSERT_TRUE(waitLog("Finished first.mp4.", 30s)) << app->LogText();
  ASSERT_TRUE(waitLog("Finished second.mp4.", 30s)) << app->LogText();
  ASSERT_TRUE(waitLog("End of the list.", 5s));
  v = waitView([](const View& v) { return v.Play == "play" && v.PlayOn; }, 10s, "the end");
  EXPECT_TRUE(v.Rows[0].Played && v.Rows[1].Played);
  EXPECT_EQ(settings()["position"], 2);
  std::string log = app->LogText();
  EXPECT_NE(log.find("$ ffmpeg -loglevel info -nostats -progress pipe:1"), std::string::npos);
  EXPECT_EQ(log.find("Could not start ffmpeg"), std::string::npos);

  // Quitting stops the host and empties a clipboard that still holds the party link.
  app->shutdown();
  EXPECT_EQ(shell.clipboardText(), "");
  EXPECT_FALSE(app->GetView().LinkOn);
}

TEST_F(PlaybackLive, GuestsGetThePageAndTheSubtitlesOfTheMovie) {
  dir.write("talk.en.srt", "1\n00:00:00,500 --> 00:00:03,000\nHello there\n");
  startWithMovies({{"talk.mp4", 20}});
  app->LinkClicked();
  waitView([](const View& v) { return v.LinkNote == "Copied"; }, 5s, "the link");
  std::string link = shell.clipboardText().value_or("");
  std::string path = link.substr(std::string("http://127.0.0.1:8765").size());
  HttpAnswer page = httpGet(8765, path);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<html"), std::string::npos);
  EXPECT_EQ(httpGet(8765, "/AAAAAAAAAAAAAAAAAAAAAA/").status, 404);

  app->PlayClicked();
  waitView([](const View& v) { return v.slider.On; }, 20s, "the movie");
  Json subs;
  for (int i = 0; i < 100; ++i, std::this_thread::sleep_for(100ms)) {
    HttpAnswer status = httpGet(8765, path + "status");
    Json j = Json::parse(status.body, nullptr, false);
    if (j.is_object() && j.contains("subs") && !j["subs"]["tracks"].empty()) {
      subs = j["subs"];
      break;
    }
  }
  ASSERT_FALSE(subs.is_null()) << app->LogText();
  EXPECT_EQ(subs["tracks"][0]["label"], "English (talk.en.srt)");
  EXPECT_EQ(subs["tracks"][0]["lang"], "en");
  std::string token = subs["token"];
  HttpAnswer cues = httpGet(8765, path + "subs/" + token + "/0");
  EXPECT_NE(cues.body.find("Hello there"), std::string::npos) << cues.status << cues.body;
  app->PlayClicked();
  ASSERT_TRUE(waitLog("Stopped talk.mp4.", 15s));
}

TEST_F(PlaybackLive, SeekingAndStoppingKeepThePlace) {
  startWithMovies({{"long.mp4", 40}});
  app->PlayClicked();
  waitView([](const View& v) { return v.slider.On; }, 20s, "the movie");
  app->Seek(30);
  ASSERT_TRUE(waitLog("Moving to 0:00:30", 5s));
  View v = waitView([](const View& v) { return v.slider.On && v.slider.Value >= 30; }, 20s,
                    "the movie at its new place");
  EXPECT_LE(v.slider.Value, 40);
  app->PlayClicked();
  ASSERT_TRUE(waitLog("Stopped long.mp4.", 15s)) << app->LogText();
  v = waitView([](const View& v) { return v.Play == "play" && v.PlayOn; }, 10s, "ready again");
  // Stopped within its last minute, so it starts from the beginning next time.
  EXPECT_FALSE(settings()["queue"][0].contains("paused"));
}

}  // namespace
}  // namespace fz::test
