// An App running on its own job loop against a shell that records what it is told.
#pragma once

#include <gtest/gtest.h>
#include <functional>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/shell/shell.h"
#include "store/party.h"
#include "support/temp_dir.h"
#include "util/embedded.h"

namespace fz::test {

class FakeShell : public Shell {
 public:
  void emit(const std::string& event, const Json& data) override {
    std::lock_guard lock(mu_);
    events_.emplace_back(event, data);
  }
  std::optional<std::string> ask(const Question& q) override {
    std::lock_guard lock(mu_);
    questions_.push_back(q);
    return answer_;
  }
  std::optional<std::string> clipboardText() override {
    std::lock_guard lock(mu_);
    return clipboard_;
  }
  void setClipboardText(const std::string& text) override {
    std::lock_guard lock(mu_);
    clipboard_ = text;
  }
  void setMenu(const std::vector<MenuItem>& menu) override {
    std::lock_guard lock(mu_);
    menu_ = menu;
    ++menus_;
  }
  void openURL(const std::string&) override {}
  void notify(const std::string&, const std::string&) override {}
  void setBadge(const std::string&) override {}
  bool active() override { return true; }
  void hide() override {}
  void show() override {}
  void quit() override {
    std::lock_guard lock(mu_);
    ++quits_;
  }
  // How often the menu was set, and quitting asked for.
  int menus() {
    std::lock_guard lock(mu_);
    return menus_;
  }
  int quits() {
    std::lock_guard lock(mu_);
    return quits_;
  }

  std::vector<std::pair<std::string, Json>> events() {
    std::lock_guard lock(mu_);
    return events_;
  }
  int count(const std::string& event) {
    int n = 0;
    for (auto& e : events())
      if (e.first == event) ++n;
    return n;
  }
  // The label of the menu item at the path of labels' first words, like {"Edit", 0}.
  std::string menuLabel(const std::string& menu, size_t index) {
    std::lock_guard lock(mu_);
    for (const MenuItem& m : menu_)
      if (m.label == menu && index < m.children.size()) return m.children[index].label;
    return "";
  }
  void answerWith(std::optional<std::string> answer) {
    std::lock_guard lock(mu_);
    answer_ = std::move(answer);
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<std::string, Json>> events_;
  std::vector<Question> questions_;
  std::optional<std::string> clipboard_;
  std::optional<std::string> answer_;
  std::vector<MenuItem> menu_;
  int menus_ = 0;
  int quits_ = 0;
};

class AppTest : public ::testing::Test {
 protected:
  // Writes a saved configuration before the App starts.
  void saveConfigJson(const Json& config) {
    auto opened = openParty(partyPath(), "");
    ASSERT_TRUE(opened.party) << opened.error;
    opened.party->setSetting("config", config.dump());
  }

  // A queue of real (empty) files with the given names; kinds follow the names.
  Json queueOf(const std::vector<std::string>& names) {
    Json queue = Json::array();
    for (const std::string& name : names) {
      Json item = {{"path", dir.write("media/" + name, "")}};
      if (name.ends_with(".mp3")) item["kind"] = "audio";
      if (name.ends_with(".pdf")) item["kind"] = "pdf", item["pages"] = 3, item["page"] = 1;
      queue.push_back(item);
    }
    return queue;
  }

  // Starts the application; `prepare` sees it before its start-up (the host starts there).
  void start(const std::function<void(App&)>& prepare = nullptr) {
    std::string standby(embeddedFile("standby.mp4").value_or(""));
    app = std::make_unique<App>(standby, AppPaths{partyPath(), dir / "Lanternby", cachePath()});
    if (setUp) setUp(*app);
    if (prepare) prepare(*app);
    app->startup(&shell);
  }
  // Runs on the App before it starts: the place to give it fakes.
  std::function<void(App&)> setUp;

  // The folders the App is given, under the test's own folder; a test may rename them.
  std::string configName = "config";
  std::string cacheName = "cache";
  std::string cachePath() { return dir / (cacheName + "/Fizzmoot"); }

  std::string partyPath() { return dir / (configName + "/Fizzmoot/party.sqlite"); }

  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const Row& r : app->GetView().Rows)
      out.push_back(r.Title);
    return out;
  }

  Json settings() { return Json::parse(app->SettingsText()); }

  void TearDown() override { app.reset(); }

  TempDir dir;
  FakeShell shell;
  std::unique_ptr<App> app;
};

}  // namespace fz::test
