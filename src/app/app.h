// The application object: the configuration with its queue, the encoder, the host
// and the playback state, all owned by one job loop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/config.h"
#include "app/jobs.h"
#include "app/log_book.h"
#include "app/prefs.h"
#include "app/sleeper.h"
#include "app/view.h"
#include "host/host.h"
#include "media/cue.h"
#include "media/player.h"
#include "media/stream_command.h"
#include "media/sub_track.h"
#include "media/tracks.h"
#include "store/credential_store.h"
#include "store/party.h"
#include "util/json.h"

namespace fz {

class Shell;
struct MenuItem;

using SysClock = std::chrono::system_clock;

// Where the application keeps its files; tests point these at a temporary folder.
struct AppPaths {
  std::string party;      // the party file
  std::string oldFolder;  // the older data folder, taken in once
  std::string cache;      // the cache folder "Fizzmoot"; empty when the user's is unknown
};

// A removal that can be undone.
struct UndoRow {
  Item item;
  int64_t at = 0;
  bool played = false;
};
struct UndoStep {
  std::string name;  // "Remove" or "Clear Played Files"
  std::vector<UndoRow> rows;
};

struct MoviePos {
  double seconds = 0;
  SysClock::time_point at;
};

struct ResumePoint {
  double at = 0;
  int64_t got = 0;
};

class App {
 public:
  App(std::string standby, AppPaths paths);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // ---- the job queue -------------------------------------------------------
  // Posts the job; false once the application is ending (the job is dropped).
  bool doJob(Job job);
  // Runs the job on the loop and waits for its result. Never call it from a job.
  // Throws Ending when the application ends before the job could run.
  template <class F>
  auto wait(F f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    std::future<R> result = task->get_future();
    if (!doJob([task] { (*task)(); })) throw Ending();
    return result.get();
  }
  struct Ending : std::exception {
    const char* what() const noexcept override { return "the application is ending"; }
  };
  void after(Clock::duration delay, Job job);
  void every(Clock::duration period, Job job);

  // ---- the shell's callbacks -------------------------------------------------
  void startup(Shell* shell);
  bool beforeClose();
  void shutdown();
  void openFile(const std::string& path);
  std::vector<MenuItem> menu();

  // ---- operations bound to the window page ----------------------------------
  View GetView();
  bool Welcome();
  void PlayClicked();
  void LinkClicked();
  void PlayRow(int64_t row);
  void Seek(double seconds);
  void ShowPage(int64_t page);
  void TurnPage(int64_t step);
  void Select(int64_t row);
  void Move(int64_t from, int64_t to);
  void Remove();
  void ClearPlayed();
  void UndoRemove();
  void RedoRemove();
  void AddPaths(std::vector<std::string> paths, int64_t dropRow, int64_t insertAt);
  Prefs GetPrefs();
  std::string SetPrefs(const Prefs& p);
  std::string SetSound(double seconds);
  std::string SettingsText();
  std::string SetSettingsText(const std::string& text);
  std::string LogText() { return logBook_.text(); }
  std::string Unlock(const std::string& passcode);
  std::string StartOver();
  std::string SetPasscode(const std::string& current, const std::string& next);
  std::string EraseAll();

  // Whether everything was erased in this run: nothing may be written from then on.
  bool erased() const { return erased_; }

  // ---- usable from any thread ------------------------------------------------
  void log(const std::string& text) { logBook_.log(text); }
  // Runs the work on a task of its own; the App waits for such tasks when it ends.
  void go(std::function<void()> work);
  // Adds dropped or opened files on the caller's thread; posts the result as one job.
  void addPaths(const std::vector<std::string>& paths, int64_t dropRow, int64_t insertAt);

  // The view as last published, for the shell's new pages; null before the first.
  Json lastPublished();

  // Called on every new host before it starts (the self-test sets it).
  std::function<void(Host&)> hostSetup;

  // Set before startup. Waits out the delay before an unlock attempt; none waits on the
  // App's own clock, which its end cuts short.
  std::shared_ptr<Sleeper> sleeper;
  // Where login passwords are kept; an erase deletes ours from it.
  std::unique_ptr<CredentialStore> credentials = systemCredentials();
  // The program the clean-up after an erase starts again; empty starts nothing.
  std::string relaunch;

 private:
  // The job loop and publishing.
  void run();
  void publish();
  void save();
  void badge();

  // The view.
  std::string state() const;
  View view() const;
  Slider slider(const std::string& s) const;
  struct Playhead {
    bool valid = false;
    double position = 0;
    double duration = 0;
  };
  Playhead playhead() const;

  // Start-up.
  void checkTools();
  void started();
  void watchFiles();

  // Sealing and erasing.
  void opened(std::shared_ptr<Party> party);
  std::string setPasscode(const std::string& current, const std::string& next);
  std::string eraseAll();
  // At quit after an erase: starts the script that removes what is left once we are gone.
  void cleanUpAfterErase();
  void pause(Clock::duration delay);

  // The queue.
  using Entries = std::set<uint64_t>;  // queue entries by their ids
  void number(std::vector<Item>& items);
  void editQueue(const std::function<std::vector<Item>(std::vector<Item>)>& edit, uint64_t moving);
  void move(int64_t from, int64_t to);
  void remove();
  void clearPlayed();
  void takeOut(const std::string& name, const Entries& entries);
  void cut(const Entries& entries);
  void forget();
  void undoRemove();
  void redoRemove();
  void removeItems(const Entries& entries);
  bool inQueue(int64_t row) const {
    return row >= 0 && row < static_cast<int64_t>(cfg_.Queue.size());
  }
  void addedPaths(std::vector<Item> items, std::vector<std::string> subtitles, int64_t dropRow,
                  int64_t insertAt);
  std::optional<Item> fileItem(const std::string& path);
  std::vector<std::string> walkFolder(const std::string& folder);

  // Subtitles of queue entries.
  void scanSubtitles();
  void attachSubtitles(int64_t row, const std::string& path);
  void offerSubtitles(Item& item);

  // Playback and hosting.
  void playClicked();
  void playRow(int64_t row);
  void play(int64_t first);
  void startCountdown(int seconds);
  void startCurrent(double minutes);
  void seek(double seconds);
  void showPage(int64_t page);
  void turnPage(int64_t step);
  void pacedTurn();
  void docPages(int64_t count);
  void docAt(const std::string& place);
  void linkClicked();
  void stop();
  void keepPlace();
  double playedTo() const;
  std::string link() const;
  void hostStart();
  void hostReady(const std::string& error);
  bool hostRunning() const;
  std::vector<ScheduleRow> schedule() const;
  void sendSchedule();
  void position(double seconds);
  void finished(int code);
  void announce(const Item& item);
  // The document record the host shows guests for a document item now beginning.
  Document sharedDocument(const Item& item) const;
  Encoding encoding() const;
  // The current entry in the queue, or none when it has left the queue.
  Item* currentEntry();
  // Changes the current entry and its place in the queue alike.
  void changeCurrent(const std::function<void(Item&)>& change);
  std::optional<AudioTrack> audio(Item& item);
  int audioTrack(Item& item);
  std::vector<Track> tracks(Item& item);
  void setMenu();

  // ---- state owned by the job loop -----------------------------------------
  Shell* ctx_ = nullptr;
  JobQueue jobs_{4096};
  std::string lastView_;
  Config cfg_;
  std::shared_ptr<Party> party_;
  bool locked_ = false;
  Clock::duration unlockWait_{};     // before the next unlock attempt
  std::atomic<bool> erased_{false};  // written by the loop; read by the shell at quit too
  Player player_;
  std::optional<Item> current_;
  bool playing_ = false;
  bool playedFirst_ = false;
  bool stopRequest_ = false;
  int64_t jumpTo_ = -1;
  std::string phase_;
  bool docDone_ = false;
  bool afterAudio_ = false;
  double pendingSkip_ = 0;
  SysClock::time_point countdownEnd_;
  bool hostStarting_ = false;
  std::string hostFailed_;
  bool tunnelRetry_ = false;
  std::optional<double> seekTo_;
  std::optional<ResumePoint> resume_;
  int64_t selected_ = -1;
  int64_t restoreSel_ = -1;
  SysClock::time_point copiedUntil_;
  std::optional<MoviePos> moviePos_;
  std::string scheduleSent_;
  std::string subToken_;
  int64_t lastToken_ = 0;  // the newest showing token of this run, in milliseconds
  std::string language_;
  std::string standby_;
  std::shared_ptr<Host> host_;
  std::optional<UndoStep> undo_;
  std::optional<UndoStep> redo_;
  std::string badgeShown_;
  uint64_t lastId_ = 0;
  AppPaths paths_;

  // ---- state with locks of their own -------------------------------------------
  LogBook logBook_;
  std::mutex cueMu_;  // guards cueCache_
  std::map<CueKey, std::vector<Cue>> cueCache_;
  std::mutex unlockMu_;  // one unlock attempt opens the party file at a time
  std::mutex openMu_;    // guards opening_ and openSoon_
  std::vector<std::string> opening_;
  bool openSoon_ = false;

  // Threads: the loop, the timers, the file watcher and background tasks.
  std::atomic<bool> ending_{false};
  std::condition_variable endingSignal_;  // wakes sleeping tasks (under tasksMu_)
  std::thread loop_;
  std::unique_ptr<Timers> timers_;
  std::mutex tasksMu_;
  std::condition_variable tasksDone_;
  int tasks_ = 0;
};

}  // namespace fz
