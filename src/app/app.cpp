/*
 * Keeps all application state on one loop thread fed by a job queue. Other threads post work with
 * doJob or block on wait, timers post through doJob, and go runs background work on detached
 * threads counted in tasks_. After each job the loop publishes the view to the shell only when its
 * serialized JSON has changed, then updates the download badge. startup must run before after or
 * every have any effect, and the destructor stops timers, the loop and the tasks in that order.
 */
#include "app/app.h"

#include <filesystem>

#include "app/download.h"
#include "app/shell/shell.h"
#include "media/languages.h"
#include "media/tools.h"
#include "store/opening.h"

namespace fz {

using namespace std::chrono_literals;

// The player's position and exit callbacks post jobs, so position and finished always run on the
// loop thread.
App::App(std::string standby, AppPaths paths)
    : standby_(std::move(standby)), paths_(std::move(paths)) {
  language_ = hostLanguage();
  PartyAtStart opened =
      openTheParty(paths_.party, paths_.oldFolder, [this](const std::string& line) { log(line); });
  party_ = opened.party;
  locked_ = opened.locked;
  cfg_ = loadConfig(party_.get());
  number(cfg_.Queue);
  player_.Log = [this](const std::string& line) { log(line); };
  player_.OnPosition = [this](double seconds) { doJob([this, seconds] { position(seconds); }); };
  player_.OnExit = [this](int code) { doJob([this, code] { finished(code); }); };
}

// ending_ is set under tasksMu_, so go cannot start a task after this point. Timers stop before
// the queue closes and the loop thread is joined; last, the destructor waits for every task
// started by go to finish.
App::~App() {
  {
    std::lock_guard lock(tasksMu_);
    ending_ = true;
  }
  endingSignal_.notify_all();
  timers_.reset();
  jobs_.close();
  if (loop_.joinable()) loop_.join();
  std::unique_lock lock(tasksMu_);
  tasksDone_.wait(lock, [&] { return tasks_ == 0; });
}

bool App::doJob(Job job) {
  return jobs_.post(std::move(job));
}

// before startup creates timers_, and after the destructor resets it, nothing is scheduled.
void App::after(Clock::duration delay, Job job) {
  if (timers_) timers_->after(delay, [this, job = std::move(job)] { doJob(job); });
}

void App::every(Clock::duration period, Job job) {
  if (timers_) timers_->every(period, [this, job = std::move(job)] { doJob(job); });
}

// The count is raised under the same lock that guards ending_, so the destructor's wait covers
// every task that started. Ending, thrown by wait once the queue closes, ends a task quietly.
void App::go(std::function<void()> work) {
  {
    std::lock_guard lock(tasksMu_);
    if (ending_) return;
    ++tasks_;
  }
  std::thread([this, work = std::move(work)] {
    try {
      work();
    } catch (const Ending&) {
      // The application ended while the task waited for a job: nothing to finish.
    }
    std::lock_guard lock(tasksMu_);
    --tasks_;
    tasksDone_.notify_all();
  }).detach();
}

void App::startup(Shell* shell) {
  ctx_ = shell;
  timers_ = std::make_unique<Timers>();
  loop_ = std::thread([this] { run(); });
  // This empty job exists because the loop publishes after every job, so the view refreshes at
  // least twice a second.
  every(500ms, [] {});
  every(2s, [this] { sendSchedule(); });
  go([this] { watchFiles(); });
  doJob([this] {
    setMenu();
    checkTools();
    if (!locked_) started();
  });
}

void App::run() {
  while (Job job = jobs_.take()) {
    job();
    publish();
  }
}

// The replace handler keeps invalid UTF-8 in names from throwing during serialization.
void App::publish() {
  Json j = view();
  std::string bytes = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (bytes != lastView_ && ctx_) {
    lastView_ = bytes;
    ctx_->emit("view", j);
  }
  badge();
}

Json App::lastPublished() {
  return wait([this] { return lastView_.empty() ? Json() : Json::parse(lastView_); });
}

void App::save() {
  if (!erased_) saveConfig(party_.get(), cfg_);
}

// Counts only items with a known total: 30 of 100 and 20 of 300 give 50 × 100 / 400 = 12%.
void App::badge() {
  int64_t got = 0, total = 0;
  for (const Item& item : cfg_.Queue) {
    if (item.dl && item.dl->total > 0) {
      got += item.dl->got;
      total += item.dl->total;
    }
  }
  std::string text = total > 0 ? std::to_string(got * 100 / total) + "%" : "";
  if (text != badgeShown_ && ctx_) {
    badgeShown_ = text;
    ctx_->setBadge(text);
  }
}

void App::checkTools() {
  if (findTool("ffmpeg").empty()) log("Missing: ffmpeg. Install with: sudo apt install ffmpeg");
}

void App::started() {
  scanSubtitles();
  if (!cfg_.Queue.empty()) hostStart();
}

// The Welcomed flag is saved once, so at most one run reports true, and only when the queue is
// empty; a locked party always gets false.
bool App::Welcome() {
  return wait([this] {
    if (locked_ || cfg_.Welcomed) return false;
    bool welcome = cfg_.Queue.empty();
    cfg_.Welcomed = true;
    save();
    return welcome;
  });
}

// The queue paths are copied on the loop, checked on this thread and posted back as one job; the
// thread then sleeps 3 s or until ending.
void App::watchFiles() {
  while (!ending_) {
    std::vector<std::string> paths = wait([this] {
      std::vector<std::string> out;
      for (const Item& item : cfg_.Queue)
        out.push_back(item.Path);
      return out;
    });
    std::set<std::string> missing;
    for (const std::string& path : paths) {
      std::error_code ec;
      (void)std::filesystem::status(path, ec);
      if (ec) missing.insert(path);
    }
    doJob([this, missing = std::move(missing)] {
      for (Item& item : cfg_.Queue)
        item.Missing = missing.count(item.Path) > 0;
    });
    std::unique_lock lock(tasksMu_);
    endingSignal_.wait_for(lock, 3s, [&] { return ending_.load(); });
  }
}

bool App::beforeClose() {
  bool running = wait([this] { return player_.Running(); });
  if (!running || !ctx_) return true;
  Question q{
      "Quit", "Something is playing. Stop it and quit?", {"Quit", "Cancel"}, "Quit", "Cancel"};
  std::optional<std::string> answer = ctx_->ask(q);
  return answer && *answer == "Quit";
}

// If the loop has already ended, shutdown returns without the clean-up. The clipboard is cleared
// only when it holds exactly one of the host's links.
void App::shutdown() {
  std::vector<std::string> links;
  try {
    wait([this, &links] {
      keepPlace();
      save();
      player_.Stop();
      if (host_) {
        for (const auto& [name, url] : host_->URLs())
          links.push_back(url);
        host_->Stop();
      }
      if (party_) party_->close();
      party_.reset();
    });
  } catch (const Ending&) {
    return;
  }
  cleanUpAfterErase();
  if (ctx_ && !links.empty()) {
    if (std::optional<std::string> text = ctx_->clipboardText()) {
      for (const std::string& l : links)
        if (*text == l) ctx_->setClipboardText("");
    }
  }
}

}  // namespace fz
