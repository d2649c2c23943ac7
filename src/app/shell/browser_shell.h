// The browser shell: the window page served on 127.0.0.1 under a random token, for
// hosts without a desktop and for tests in a browser. Bound operations are HTTP calls
// and events travel over a WebSocket (see routes.h).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/shell/event_hub.h"
#include "app/shell/menu_table.h"
#include "app/shell/questions.h"
#include "app/shell/routes.h"
#include "app/shell/shell.h"
#include "util/logger.h"

namespace fz {

class Listener;

struct BrowserOptions {
  uint16_t port = 0;               // 0 takes any free port
  std::vector<std::string> files;  // given to hooks.openFile once serving
  Logger log;                      // where the shell's own messages go; stderr when unset
};

class BrowserShell final : public Shell, private PageRequests {
 public:
  // Threads that run bound operations and menu items, which may wait on the application.
  static constexpr int kWorkers = 4;

  BrowserShell(BrowserOptions options, ShellHooks hooks);
  ~BrowserShell() override;
  BrowserShell(const BrowserShell&) = delete;
  BrowserShell& operator=(const BrowserShell&) = delete;

  // Listens, prints "Window: URL" on standard output, calls hooks.startup and
  // hooks.openFile for each file, and serves until stop() or quit(); then calls
  // hooks.shutdown. The error, or empty on a clean end. Call it once.
  std::string run();

  // Ends run() from any thread, also before run() has started serving (not from a
  // signal handler: a caller that handles signals calls it from a thread of its own).
  void stop();

  // The page's address, "http://127.0.0.1:PORT/TOKEN/"; known once run() is serving.
  std::string url() const;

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
  // PageRequests
  bool answer(int64_t id, const std::optional<std::string>& button) override;
  MenuOutcome runMenuItem(const std::string& id) override;

  std::string listen();
  void stopServing();
  void log(const std::string& text);

  BrowserOptions options_;
  ShellHooks hooks_;
  Routes routes_;
  EventHub hub_;  // io thread only
  Questions questions_;
  MenuTable menu_;
  std::mutex clipboardMu_;
  std::string clipboard_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex urlMu_;
  std::string url_;
  // Declared last so that they, and the handlers that reach the members above, are
  // destroyed first: the listener, then the workers (joined), then the io_context.
  boost::asio::io_context io_{1};
  boost::asio::thread_pool workers_{kWorkers};
  std::shared_ptr<Listener> listener_;
};

// Runs a browser shell until it quits; the error, or empty on a clean end.
std::string runBrowserShell(BrowserOptions options, ShellHooks hooks);

}  // namespace fz
