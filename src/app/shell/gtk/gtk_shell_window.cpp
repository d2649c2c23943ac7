// The window's life: the application's signals, the window with its menu bar and web
// view, its frame, and what the menu's standard items do.
#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <boost/asio/post.hpp>

#include <csignal>

#include "app/shell/gtk/about_dialog.h"
#include "app/shell/gtk/gtk_shell.h"
#include "app/shell/gtk/main_thread.h"
#include "app/shell/gtk/menu_bar.h"

namespace fz {

// Static GObject callbacks that turn GTK signals into calls on the GtkShell passed as user data;
// they sit in a nested struct so they can reach private members such as frame_ and active_.
struct GtkShell::Signals {
  static void activate(GApplication*, gpointer self) {
    static_cast<GtkShell*>(self)->presentWindow();
  }

  // Shows the window first, then hands over the local paths of the files. A file with no local
  // path, where g_file_get_path returns null, is skipped, so paths can be shorter than count or
  // empty.
  static void open(GApplication*, GFile** files, gint count, gchar*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    shell->presentWindow();
    std::vector<std::string> paths;
    for (gint i = 0; i < count; ++i) {
      if (char* path = g_file_get_path(files[i])) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    shell->openFiles(paths);
  }

  // Returning TRUE stops GTK's default handler, so the window is not destroyed here and closing is
  // left to closeAsked.
  static gboolean deleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkShell*>(self)->closeAsked();
    return TRUE;
  }

  // Records size and position only while the window is visible and not maximized, so frame_ keeps
  // the last normal frame; returning FALSE lets other configure handlers run.
  static gboolean configured(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    if (!shell->frame_.maximized && gtk_widget_get_visible(widget)) {
      GtkWindow* window = GTK_WINDOW(widget);
      gtk_window_get_size(window, &shell->frame_.width, &shell->frame_.height);
      gtk_window_get_position(window, &shell->frame_.x, &shell->frame_.y);
      shell->frameKnown_ = true;
    }
    return FALSE;
  }

  // Set from every state event; configured reads it to stop overwriting the normal frame while the
  // window is maximized.
  static gboolean stateChanged(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* shell = static_cast<GtkShell*>(self);
    shell->frame_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
  }

  static void activeChanged(GObject* window, GParamSpec*, gpointer self) {
    static_cast<GtkShell*>(self)->active_ = gtk_window_is_active(GTK_WINDOW(window));
  }

  // Runs from the main loop, not inside a Unix signal handler. G_SOURCE_CONTINUE keeps the source
  // in place, so run can remove it by its id after the loop ends.
  static gboolean quitSignal(gpointer self) {
    static_cast<GtkShell*>(self)->quit();
    return G_SOURCE_CONTINUE;
  }
};

namespace {

// The work area of each monitor on the default display, or an empty list when there is no display;
// used to judge whether a saved position is still on a screen.
std::vector<ScreenArea> screenAreas() {
  std::vector<ScreenArea> areas;
  GdkDisplay* display = gdk_display_get_default();
  int count = display ? gdk_display_get_n_monitors(display) : 0;
  for (int i = 0; i < count; ++i) {
    GdkRectangle area;
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
    areas.push_back(ScreenArea{area.x, area.y, area.width, area.height});
  }
  return areas;
}

}  // namespace

// Returns an empty string after a normal end or when another instance takes over, and a message
// otherwise. Registration decides whether this process is the primary instance; a remote one only
// hands over and never runs a loop.
std::string GtkShell::run() {
  app_ = gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
    std::string text = fmt::format("can't start the window: {}", error->message);
    g_error_free(error);
    g_clear_object(&app_);
    return text;
  }
  if (g_application_get_is_remote(G_APPLICATION(app_))) {
    handOver();
    g_clear_object(&app_);
    return "";
  }
  // Connected before g_application_run, so the activate or open signals of this launch reach the
  // shell.
  g_signal_connect(app_, "activate", G_CALLBACK(Signals::activate), this);
  g_signal_connect(app_, "open", G_CALLBACK(Signals::open), this);
  guint quitSources[] = {g_unix_signal_add(SIGTERM, Signals::quitSignal, this),
                         g_unix_signal_add(SIGHUP, Signals::quitSignal, this),
                         g_unix_signal_add(SIGINT, Signals::quitSignal, this)};
  // No arguments are passed, so files named at start come from options_.files, which openWindow
  // opens.
  int status = g_application_run(G_APPLICATION(app_), 0, nullptr);
  ended_ = true;
  for (guint source : quitSources)
    g_source_remove(source);
  // Work already handed to the workers (calls, menu actions) finishes first.
  workers_.join();
  // Teardown comes after the workers are joined: the page first, since its destructor disconnects
  // its handlers and destroys the web view, then the window, the accelerator group and the
  // application.
  page_.reset();
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  window_ = nullptr;
  g_clear_object(&accelerators_);
  g_clear_object(&app_);
  // A status of 1, for example, gives "the window ended with status 1".
  return status == 0 ? "" : fmt::format("the window ended with status {}", status);
}

// Does nothing once quitting_ is set, so an activate or open that arrives during a quit does not
// reopen the window; the first call builds the window, and later calls restore it if minimized and
// raise it.
void GtkShell::presentWindow() {
  if (quitting_) return;
  if (!window_) {
    openWindow();
    return;
  }
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

void GtkShell::openWindow() {
  window_ = GTK_WINDOW(gtk_application_window_new(app_));
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), FALSE);
  gtk_window_set_title(window_, "Fizzmoot");
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  // A saved frame replaces frame_ before the size is applied; without one, frame_ keeps its
  // starting values.
  if (std::optional<WindowFrame> kept = readWindowFrame(windowFramePath())) {
    frame_ = *kept;
    frameKnown_ = true;
    // A place on a monitor that is no longer there is left to the window manager.
    if (frameReachable(frame_, screenAreas())) gtk_window_move(window_, frame_.x, frame_.y);
  }
  // A default size rather than a resize, so the maximize below or the window manager can still
  // override it.
  gtk_window_set_default_size(window_, frame_.width, frame_.height);
  if (frame_.maximized) gtk_window_maximize(window_);

  // Page callbacks bound to this shell; rendered is set only with test hooks.
  PageHandlers handlers;
  handlers.call = [this](const std::string& name, const Json& args, CallReply reply) {
    call(name, args, std::move(reply));
  };
  handlers.drop = [this](const std::vector<std::string>& paths, double x, double y) {
    dropFiles(paths, x, y);
  };
  handlers.openOutside = [this](const std::string& uri) { openURL(uri); };
  if (options_.testHooks) handlers.rendered = [this] { rendered(); };
  page_ = std::make_unique<WebPage>(std::move(handlers), options_.testHooks);

  // A vertical box: the menu bar at its natural height on top, and the web view filling the rest.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  menuBar_ = gtk_menu_bar_new();
  gtk_box_pack_start(GTK_BOX(box), menuBar_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), page_->widget(), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  // hooks_.menu is asked only while menu_ is empty, so a menu set earlier is kept.
  if (menu_.empty() && hooks_.menu) menu_ = hooks_.menu();
  buildMenu();

  // Connected before show_all, so the first configure and state events are already recorded.
  g_signal_connect(window_, "delete-event", G_CALLBACK(Signals::deleteEvent), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(Signals::configured), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(Signals::stateChanged), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(Signals::activeChanged), this);
  gtk_widget_show_all(GTK_WIDGET(window_));
  page_->load();

  // started_ and the startup hook come before openFiles, so the hook sees a built window before
  // any files named at start are opened.
  started_ = true;
  if (hooks_.startup) hooks_.startup(*this);
  openFiles(options_.files);
}

// Does nothing before the window exists; openWindow calls it once the bar is in place, and later
// calls rebuild the bar from menu_.
void GtkShell::buildMenu() {
  if (!window_) return;
  // A new accelerator group each time, so that no shortcut of the old menu survives.
  // The old group goes only after the old items that show its shortcuts.
  GtkAccelGroup* old = accelerators_;
  accelerators_ = gtk_accel_group_new();
  gtk_window_add_accel_group(window_, accelerators_);
  // The callbacks call choose and log on this shell, so the shell must outlive the menu items.
  fillMenuBar(
      menuBar_, accelerators_, menu_, [this](const MenuItem& item) { choose(item); },
      [this](const std::string& text) { log(text); });
  if (old) {
    gtk_window_remove_accel_group(window_, old);
    g_object_unref(old);
  }
}

// An item's own action runs on a worker, as it may wait on the application; the
// standard items are done here.
void GtkShell::choose(const MenuItem& item) {
  // Disabled items do nothing, even when their accelerator fires.
  if (!item.enabled) return;
  // Checked before the action, so an item with the about role always shows the dialog, even if it
  // carries an action.
  if (item.role == "about") {
    showAbout(window_);
    return;
  }
  if (item.action) {
    // The action is copied into the task, so it outlives the menu item and its handler.
    boost::asio::post(workers_, [action = item.action] { action(); });
    return;
  }
  // The standard roles run here on the main thread, since they work on widgets directly.
  const std::string& role = item.role;
  if (role == "quit") {
    closeAsked();
  } else if (role == "hide") {
    gtk_widget_hide(GTK_WIDGET(window_));
  } else if (role == "minimize") {
    gtk_window_iconify(window_);
  } else if (role == "about") {
    showAbout(window_);
  } else if (role == "cut") {
    page_->edit(WEBKIT_EDITING_COMMAND_CUT);
  } else if (role == "copy") {
    page_->edit(WEBKIT_EDITING_COMMAND_COPY);
  } else if (role == "paste") {
    page_->edit(WEBKIT_EDITING_COMMAND_PASTE);
  } else if (role == "selectAll") {
    page_->edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
  } else if (role == "undo") {
    page_->edit(WEBKIT_EDITING_COMMAND_UNDO);
  } else if (role == "redo") {
    page_->edit(WEBKIT_EDITING_COMMAND_REDO);
  } else if (role != "hideOthers" && role != "showAll") {
    // Hiding other applications and showing all have no meaning on a Linux desktop.
    log("The menu item " + item.label + " has no action");
  }
}

}  // namespace fz
