// The native window: a GTK 3 application window with a WebKitGTK view of the window
// page, a menu bar, dialogs, the clipboard and desktop notifications. The application
// id gives one instance per session: a second launch raises the first window and hands
// it its files.
#pragma once

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/shell/gtk/notifier.h"
#include "app/shell/gtk/web_page.h"
#include "app/shell/gtk/window_frame.h"
#include "app/shell/shell.h"
#include "util/logger.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace fz {

struct WindowOptions {
  std::vector<std::string> files;  // given to hooks.openFile once the window is open
  Logger log;                      // where the shell's own messages go; stderr when unset
  // For tests and benchmarks: the web process runs without its sandbox, every event is
  // printed as "Event: NAME JSON" and the first drawn view as "Rendered" on standard
  // output, and then `testDrops` are dropped on the window through the drop path.
  bool testHooks = false;
  std::vector<std::string> testDrops;
};

// Whether a display is named (DISPLAY or WAYLAND_DISPLAY) and GTK can open it.
bool windowAvailable();

class GtkShell final : public Shell {
 public:
  static constexpr const char* kApplicationId = "app.fizzmoot.Fizzmoot";
  // Threads that run bound operations, menu actions and the close question, which
  // may wait on the application.
  static constexpr int kWorkers = 4;

  GtkShell(WindowOptions options, ShellHooks hooks);
  ~GtkShell() override;
  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  // Opens the window, or hands the files to the instance already running and returns
  // at once. Calls hooks.startup once the window exists, runs until quit() (or a
  // SIGTERM, SIGHUP or SIGINT), calls hooks.shutdown and returns. The error, or empty.
  std::string run();

  // Quits from any thread, without asking (quit() does the same).
  void stop();

  // Files dropped on the web view at a point in CSS pixels (main thread): the page
  // gets the "drop" event with {paths, x, y}.
  void dropFiles(const std::vector<std::string>& paths, double x, double y);

  // Shell
  void emit(const std::string& event, const Json& data) override;
  std::optional<std::string> ask(const Question& question) override;
  std::optional<std::string> clipboardText() override;
  void setClipboardText(const std::string& text) override;
  void setMenu(const std::vector<MenuItem>& menu) override;
  void openURL(const std::string& url) override;
  void notify(const std::string& title, const std::string& text) override;
  void setBadge(const std::string& text) override;
  bool active() override;
  void hide() override;
  void show() override;
  void quit() override;

 private:
  struct Signals;  // GTK signal handlers, in gtk_shell_signals.cpp
  friend struct Signals;

  void handOver();
  void openWindow();
  void presentWindow();
  void openFiles(const std::vector<std::string>& paths);
  void buildMenu();
  void choose(const MenuItem& item);
  void closeAsked();
  void call(const std::string& name, const Json& args, CallReply reply);
  void rendered();
  void saveFrame();
  void log(const std::string& text);
  void print(const std::string& line);

  WindowOptions options_;
  ShellHooks hooks_;

  // Main thread only.
  GtkApplication* app_ = nullptr;  // owned
  GtkWindow* window_ = nullptr;    // owned by GTK's list of toplevels until destroyed
  GtkWidget* menuBar_ = nullptr;   // owned by the window
  GtkAccelGroup* accelerators_ = nullptr;
  std::unique_ptr<WebPage> page_;
  std::vector<MenuItem> menu_;
  std::set<GtkWidget*> dialogs_;  // open question dialogs, destroyed at quit
  Notifier notifier_;
  WindowFrame frame_{0, 0, kDefaultWidth, kDefaultHeight, false};
  bool frameKnown_ = false;
  bool closeAsked_ = false;

  std::atomic<bool> active_{false};
  std::atomic<bool> started_{false};  // hooks.startup has run
  std::atomic<bool> quitting_{false};
  std::atomic<bool> ended_{false};  // the main loop has ended: nothing posted to it runs
  std::mutex printMu_;
  // Declared last so that it is joined before the members above go.
  boost::asio::thread_pool workers_{kWorkers};
};

}  // namespace fz
