/*
 * Runs the native window on the GTK main thread, while the application's hooks run on a worker
 * pool. Calls from other threads are posted to the main loop with onMainThread, and calls that
 * need an answer (ask, clipboardText) wait on a promise that the loop fills. Bound calls, opened
 * files, the close question and shutdown run on workers, so a hook that waits never stalls the
 * loop. ended_ tells waiting threads the loop is gone, and quit proceeds once: it hides the
 * window, runs shutdown on a worker, and only then ends the loop.
 */
#include "app/shell/gtk/gtk_shell.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <boost/asio/post.hpp>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>

#include "app/shell/gtk/launcher_entry.h"
#include "app/shell/gtk/main_thread.h"
#include "app/shell/gtk/question_dialog.h"
#include "app/shell/open_url.h"

namespace fz {
namespace {

using namespace std::chrono_literals;

// How often a thread waiting on the main loop checks whether the loop has ended.
constexpr auto kEndCheck = 100ms;

// Waits for work handed to the main loop; nothing when the loop ended first.
template <typename T>
std::optional<T> awaitMain(std::future<std::optional<T>>& answer, const std::atomic<bool>& ended) {
  // Polls in steps instead of waiting outright, because work posted after the loop ended never
  // runs and its promise would never be filled.
  while (answer.wait_for(kEndCheck) != std::future_status::ready)
    if (ended) return std::nullopt;
  return answer.get();
}

std::string absolutePath(const std::string& path) {
  GFile* file = g_file_new_for_commandline_arg(path.c_str());
  char* full = g_file_get_path(file);
  // A relative argument resolves against the current directory. When there is no local path, the
  // argument is kept as given.
  std::string result = full ? full : path;
  g_free(full);
  g_object_unref(file);
  return result;
}

}  // namespace

bool windowAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as unset. Without any named display, GTK is never asked to open one.
  if ((!x11 || !*x11) && (!wayland || !*wayland)) return false;
  return gtk_init_check(nullptr, nullptr);
}

GtkShell::GtkShell(WindowOptions options, ShellHooks hooks)
    : options_(std::move(options)),
      hooks_(std::move(hooks)),
      notifier_([this](const std::string& text) { log(text); }) {}

GtkShell::~GtkShell() {
  // Set before the join, so a worker waiting in awaitMain gives up within one check instead of
  // holding up the join.
  ended_ = true;
  workers_.join();
}

void GtkShell::log(const std::string& text) {
  if (options_.log)
    options_.log(text);
  else
    std::cerr << text << std::endl;
}

void GtkShell::print(const std::string& line) {
  std::lock_guard lock(printMu_);
  std::cout << line << std::endl;
}

// A second copy of the program only forwards its files, or asks for the window.
void GtkShell::handOver() {
  GApplication* app = G_APPLICATION(app_);
  if (options_.files.empty()) {
    g_application_activate(app);
  } else {
    std::vector<GFile*> files;
    for (const std::string& path : options_.files)
      files.push_back(g_file_new_for_commandline_arg(path.c_str()));
    g_application_open(app, files.data(), static_cast<gint>(files.size()), "");
    for (GFile* file : files)
      g_object_unref(file);
  }
  // Flushes the bus so the forwarded request goes out before this copy returns.
  if (GDBusConnection* bus = g_application_get_dbus_connection(app))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

void GtkShell::openFiles(const std::vector<std::string>& paths) {
  if (!hooks_.openFile || paths.empty()) return;
  std::vector<std::string> files;
  for (const std::string& path : paths)
    files.push_back(absolutePath(path));
  // One task, so that the files arrive in the order given.
  boost::asio::post(workers_, [this, files] {
    for (const std::string& file : files)
      hooks_.openFile(file);
  });
}

void GtkShell::call(const std::string& name, const Json& args, CallReply reply) {
  boost::asio::post(workers_, [this, name, args, reply = std::move(reply)] {
    try {
      // A missing bindings table and an unknown name both give nothing, reported as "no operation
      // NAME". A thrown error becomes "NAME: message".
      std::optional<Json> result =
          hooks_.bindings ? hooks_.bindings->call(name, args) : std::nullopt;
      if (!result)
        reply(false, "no operation " + name);
      else
        reply(true, result->dump(-1, ' ', false, Json::error_handler_t::replace));
    } catch (const std::exception& error) {
      reply(false, name + ": " + error.what());
    }
  });
}

void GtkShell::dropFiles(const std::vector<std::string>& paths, double x, double y) {
  emit("drop", Json{{"paths", paths}, {"x", x}, {"y", y}});
}

// The test hooks drop their files on the middle of the queue once a view is drawn.
void GtkShell::rendered() {
  print("Rendered");
  if (options_.testDrops.empty() || !page_) return;
  GtkAllocation area;
  gtk_widget_get_allocation(page_->widget(), &area);
  std::vector<std::string> paths;
  for (const std::string& path : options_.testDrops)
    paths.push_back(absolutePath(path));
  // The drop point is centred across the view and three quarters down: for an 800×600 view it is
  // (400, 450).
  dropFiles(paths, area.width / 2.0, area.height * 0.75);
}

void GtkShell::emit(const std::string& event, const Json& data) {
  if (options_.testHooks)
    print("Event: " + event + " " + data.dump(-1, ' ', false, Json::error_handler_t::replace));
  onMainThread([this, event, data] {
    if (page_) page_->dispatch(event, data);
  });
}

std::optional<std::string> GtkShell::ask(const Question& question) {
  auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
  std::future<std::optional<std::string>> answer = promise->get_future();
  auto open = [this, question, promise] {
    // Once quitting, or before a window exists, no dialog is shown and the question answers
    // nothing.
    if (quitting_ || !window_) {
      promise->set_value(std::nullopt);
      return;
    }
    GtkWidget* dialog = showQuestion(
        window_, question, [promise](auto button) { promise->set_value(std::move(button)); });
    dialogs_.insert(dialog);
    g_signal_connect_swapped(
        dialog, "destroy",
        G_CALLBACK(+[](GtkShell* self, GtkWidget* d) { self->dialogs_.erase(d); }), this);
  };
  if (isMainThread()) {
    // Asked from the main loop itself: answer inside a nested loop.
    open();
    // The main thread cannot block on the future, since the answer arrives through this same loop.
    // Iterating the loop keeps events flowing until a button is chosen.
    while (answer.wait_for(0s) != std::future_status::ready)
      g_main_context_iteration(nullptr, TRUE);
    return answer.get();
  }
  onMainThread(open);
  return awaitMain(answer, ended_);
}

std::optional<std::string> GtkShell::clipboardText() {
  if (isMainThread()) {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string result = text ? text : "";
    g_free(text);
    return result;
  }
  auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
  std::future<std::optional<std::string>> answer = promise->get_future();
  onMainThread([promise] {
    // The shared_ptr is copied to the heap because the C callback takes a single raw pointer. The
    // callback deletes it after filling the promise.
    auto* held = new std::shared_ptr<std::promise<std::optional<std::string>>>(promise);
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
          auto* promise =
              static_cast<std::shared_ptr<std::promise<std::optional<std::string>>>*>(data);
          (*promise)->set_value(std::string(text ? text : ""));
          delete promise;
        },
        held);
  });
  return awaitMain(answer, ended_);
}

void GtkShell::setClipboardText(const std::string& text) {
  onMainThread([text] {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    // A clipboard manager keeps the text once this program has ended.
    gtk_clipboard_store(clipboard);
  });
}

void GtkShell::setMenu(const std::vector<MenuItem>& menu) {
  onMainThread([this, menu] {
    menu_ = menu;
    buildMenu();
  });
}

void GtkShell::openURL(const std::string& url) {
  if (std::string error = openWithXdgOpen(url); !error.empty())
    log(fmt::format("Couldn't open {}: {}", url, error));
}

void GtkShell::notify(const std::string& title, const std::string& text) {
  onMainThread([this, title, text] {
    // The host is looking at the window: nothing to tell.
    if (active_ || !app_ || quitting_) return;
    notifier_.send(G_APPLICATION(app_), title, text);
  });
}

void GtkShell::setBadge(const std::string& text) {
  onMainThread([this, text] {
    if (!window_) return;
    // An empty badge restores the plain title; otherwise the text follows the name in parentheses,
    // so "3" gives "… (3)".
    std::string title = text.empty() ? "Fizzmoot" : "Fizzmoot (" + text + ")";
    gtk_window_set_title(window_, title.c_str());
    updateLauncherEntry(g_application_get_dbus_connection(G_APPLICATION(app_)), text);
  });
}

bool GtkShell::active() {
  return active_;
}

void GtkShell::hide() {
  onMainThread([this] {
    if (window_) gtk_widget_hide(GTK_WIDGET(window_));
  });
}

void GtkShell::show() {
  onMainThread([this] { presentWindow(); });
}

void GtkShell::stop() {
  quit();
}

// Quitting hides the window at once, then runs the application's shutdown on a worker
// while the main loop still serves the clipboard and events, then ends the loop.
void GtkShell::quit() {
  // exchange lets only the first call proceed; later calls from any thread return at once.
  if (quitting_.exchange(true)) return;
  onMainThread([this] {
    saveFrame();
    // Iterates over a copy because destroying a dialog fires its destroy handler, which erases it
    // from dialogs_.
    for (GtkWidget* dialog : std::set<GtkWidget*>(dialogs_))
      gtk_widget_destroy(dialog);
    if (window_) gtk_widget_hide(GTK_WIDGET(window_));
    boost::asio::post(workers_, [this] {
      // shutdown runs only if startup ran. It runs on a worker because it may wait on work the
      // main loop must still serve.
      if (started_ && hooks_.shutdown) hooks_.shutdown();
      onMainThread([this] {
        if (app_) g_application_quit(G_APPLICATION(app_));
      });
    });
  });
}

void GtkShell::closeAsked() {
  // Only one close question at a time, and none once quitting has begun.
  if (closeAsked_ || quitting_) return;
  closeAsked_ = true;
  boost::asio::post(workers_, [this] {
    bool close = !hooks_.beforeClose || hooks_.beforeClose();
    onMainThread([this, close] {
      // Reset on the main thread, where closeAsked_ lives, so a refused close lets a later request
      // ask again.
      closeAsked_ = false;
      if (close) quit();
    });
  });
}

void GtkShell::saveFrame() {
  if (!frameKnown_) return;
  if (hooks_.keepsFiles && !hooks_.keepsFiles()) return;  // nothing is written after an erase
  if (std::string error = writeWindowFrame(windowFramePath(), frame_); !error.empty())
    log("Couldn't keep the window's place: " + error);
}

}  // namespace fz
