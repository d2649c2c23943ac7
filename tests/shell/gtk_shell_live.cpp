// The native window's shell with the application replaced by fakes, on a real display
// (run under Xvfb by gtk_under_xvfb.sh): the clipboard, the title badge, question
// dialogs, the menu's shortcuts, the close question and quitting.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "app/shell/gtk/gtk_shell.h"
#include "app/shell/gtk/main_thread.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; only a hang reaches it.
constexpr auto kPatience = 20s;

// Runs `work` on the main loop and gives its result.
template <typename T>
T onMain(std::function<T()> work) {
  // The promise is shared, so work that runs late still has somewhere to put its value after a
  // timed-out wait has returned.
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> result = promise->get_future();
  onMainThread([work, promise] { promise->set_value(work()); });
  if (result.wait_for(kPatience) != std::future_status::ready) {
    ADD_FAILURE() << "the main loop did not run the work";
    // A timeout records a failure and returns a default value, so the caller carries on instead of
    // hanging.
    return T{};
  }
  return result.get();
}

// Polls check every 20 ms until it returns true or kPatience runs out. check runs on the calling
// thread.
bool eventually(const std::function<bool()>& check) {
  auto until = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < until) {
    if (check()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

template <typename Type>
GtkWindow* findWindow(GType type) {
  // Walks every top-level window and keeps the last visible one of the given GType. The list is
  // freed, but the windows in it are not owned here. Callers run this inside onMain.
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* it = all; it; it = it->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(it->data, type) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
      found = GTK_WINDOW(it->data);
  g_list_free(all);
  return found;
}

GtkWindow* mainWindow() {
  return findWindow<GtkApplicationWindow>(GTK_TYPE_APPLICATION_WINDOW);
}

// Answers the open question dialog with a response id, once one is showing.
bool respond(int response) {
  // Retries until a message dialog is visible, then finds and answers it on the main loop. In the
  // test below, response 0 picks the first button.
  return eventually([response] {
    return onMain<bool>([response] {
      GtkWindow* dialog = findWindow<GtkMessageDialog>(GTK_TYPE_MESSAGE_DIALOG);
      if (!dialog) return false;
      gtk_dialog_response(GTK_DIALOG(dialog), response);
      return true;
    });
  });
}

// Records each call's name under a mutex, because calls arrive on a different thread from the one
// that reads called(). Welcome returns false, and GetView returns a complete, empty view.
class FakeBindings : public Bindings {
 public:
  std::optional<Json> call(const std::string& name, const Json&) override {
    {
      std::lock_guard lock(mu_);
      calls_.push_back(name);
    }
    if (name == "Welcome") return Json(false);
    if (name == "GetView")
      return Json::parse(R"({"play": "play", "playOn": false, "link": "copy", "linkOn": false,
        "linkPress": false, "linkNote": "", "rows": [], "selected": -1,
        "slider": {"on": false, "min": 0, "max": 1, "value": 0, "label": "", "pages": false},
        "locked": false, "sealed": false})");
    return std::nullopt;
  }
  bool called(const std::string& name) {
    std::lock_guard lock(mu_);
    return std::find(calls_.begin(), calls_.end(), name) != calls_.end();
  }

 private:
  std::mutex mu_;
  std::vector<std::string> calls_;
};

// A shell over a data folder of its own; `test` runs on a thread of its own once the
// window exists and must end by quitting the shell.
struct ShellRun {
  // A temporary home whose config folder becomes XDG_CONFIG_HOME for the run.
  test::TempDir home;
  FakeBindings bindings;
  std::atomic<int> shutdowns{0};
  std::optional<std::string> clipboardAtShutdown;  // read by the shutdown hook
  // Read by the beforeClose hook. A test can flip it while the window is open.
  std::atomic<bool> allowClose{true};
  std::vector<std::string> logged;
  std::mutex logMu;

  // Runs the shell to its end on the calling thread. The startup hook starts the tester thread,
  // which is joined only after run() returns, so the test and what it captures must outlive run().
  std::string run(std::function<void(GtkShell&)> test, std::vector<MenuItem> menu = {}) {
    // Points the shell's config at the temporary folder. The third argument overwrites any value
    // already set.
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ShellHooks hooks;
    hooks.bindings = &bindings;
    std::thread tester;
    Shell* started = nullptr;
    hooks.startup = [&](Shell& shell) {
      // Kept for the shutdown hook, which has no other handle on the shell.
      started = &shell;
      tester = std::thread([&test, &shell] { test(static_cast<GtkShell&>(shell)); });
    };
    hooks.beforeClose = [this] { return allowClose.load(); };
    // Like the application, which empties a clipboard that holds the party link.
    hooks.shutdown = [this, &started] {
      ++shutdowns;
      if (started) clipboardAtShutdown = started->clipboardText();
    };
    hooks.menu = [menu] { return menu; };
    WindowOptions options;
    options.log = [this](const std::string& line) {
      std::lock_guard lock(logMu);
      logged.push_back(line);
    };
    options.testHooks = true;  // the web process without its sandbox, as in containers
    GtkShell shell(std::move(options), std::move(hooks));
    // Blocks until the shell quits or its window closes.
    std::string error = shell.run();
    if (tester.joinable()) tester.join();
    return error;
  }
};

// Builds a leaf menu item. enabled defaults to true.
MenuItem item(std::string label, std::string shortcut, std::function<void()> action,
              bool enabled = true) {
  MenuItem m;
  m.label = std::move(label);
  m.shortcut = std::move(shortcut);
  m.action = std::move(action);
  m.enabled = enabled;
  return m;
}

MenuItem submenu(std::string label, std::vector<MenuItem> children) {
  MenuItem m;
  m.label = std::move(label);
  m.children = std::move(children);
  return m;
}

// Offers the key to the main window's accelerator groups on the main loop. Returns true only when
// a window exists and an accelerator took the key.
bool pressKey(guint key, GdkModifierType mods) {
  return onMain<bool>([key, mods] {
    GtkWindow* window = mainWindow();
    return window && gtk_accel_groups_activate(G_OBJECT(window), key, mods);
  });
}

TEST(GtkShellLive, ClipboardBadgeQuestionsAndQuit) {
  ShellRun r;
  std::string error = r.run([&r](GtkShell& shell) {
    // The clipboard must read back what was set, the empty string included.
    shell.setClipboardText("http://192.0.2.1:8765/party");
    EXPECT_EQ(shell.clipboardText(), "http://192.0.2.1:8765/party");
    shell.setClipboardText("");
    EXPECT_EQ(shell.clipboardText(), "");
    // Left in place so that the shutdown hook can read it back.
    shell.setClipboardText("kept until quit");

    auto shown = [] { return onMain<bool>([] { return mainWindow() != nullptr; }); };
    shell.hide();
    // Hiding makes the main window invisible, so mainWindow finds none.
    EXPECT_TRUE(eventually([&] { return !shown(); }));
    shell.show();
    EXPECT_TRUE(eventually(shown));

    auto title = [] {
      return onMain<std::string>([] {
        GtkWindow* window = mainWindow();
        return std::string(window ? gtk_window_get_title(window) : "");
      });
    };
    // The launcher entry hears of the badge over the session bus.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
      ADD_FAILURE() << "no session bus";
      shell.quit();
      return;
    }
    struct Heard {
      std::mutex mu;
      std::vector<std::string> updates;  // the signals' parameters as text
    } heard;
    // Any sender, any object path, interface LauncherEntry, member Update. Each signal's
    // parameters are printed as text for comparison.
    guint subscription = g_dbus_connection_signal_subscribe(
        bus, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, gpointer data) {
          auto* heard = static_cast<Heard*>(data);
          gchar* text = g_variant_print(parameters, FALSE);
          std::lock_guard lock(heard->mu);
          heard->updates.emplace_back(text);
          g_free(text);
        },
        &heard, nullptr);
    auto lastUpdate = [&heard] {
      std::lock_guard lock(heard.mu);
      return heard.updates.empty() ? std::string() : heard.updates.back();
    };
    // 50% must show in the title and reach the launcher as progress 0.5 with progress-visible
    // true.
    shell.setBadge("50%");
    EXPECT_TRUE(eventually([&] { return title() == "Fizzmoot (50%)"; })) << title();
    EXPECT_TRUE(eventually([&] {
      return lastUpdate() ==
             "('application://app.fizzmoot.Fizzmoot.desktop', {'progress': <0.5>, "
             "'progress-visible': <true>})";
    })) << lastUpdate();
    // Clearing the badge restores the plain title and hides the progress.
    shell.setBadge("");
    EXPECT_TRUE(eventually([&] { return title() == "Fizzmoot"; })) << title();
    EXPECT_TRUE(eventually([&] {
      return lastUpdate().find("'progress-visible': <false>") != std::string::npos;
    })) << lastUpdate();
    // Unsubscribed on the main loop, where the callback runs, before heard goes out of scope.
    onMain<bool>([&] {
      g_dbus_connection_signal_unsubscribe(bus, subscription);
      return true;
    });
    g_object_unref(bus);

    Question quit{
        "Quit", "Something is playing. Stop it and quit?", {"Quit", "Cancel"}, "Quit", "Cancel"};
    auto chosen = std::async(std::launch::async, [&] { return shell.ask(quit); });
    // Response 0 picks the first button, Quit.
    EXPECT_TRUE(respond(0));
    EXPECT_EQ(chosen.get(), "Quit");
    // Escape or the window's close button picks the cancel button.
    chosen = std::async(std::launch::async, [&] { return shell.ask(quit); });
    EXPECT_TRUE(respond(GTK_RESPONSE_DELETE_EVENT));
    EXPECT_EQ(chosen.get(), "Cancel");

    // The page has loaded and asked for its first view through the bound calls.
    EXPECT_TRUE(eventually([&] { return r.bindings.called("GetView"); }));
    // quit() ends run(), and ShellRun then joins this tester thread.
    shell.quit();
  });
  EXPECT_EQ(error, "");
  // Exactly one shutdown, even though the quit came from the tester thread.
  EXPECT_EQ(r.shutdowns, 1);
  // The main loop still served the clipboard while the application shut down.
  EXPECT_EQ(r.clipboardAtShutdown, "kept until quit");
}

TEST(GtkShellLive, QuestionsOpenAtQuitAreAnsweredWithNothing) {
  ShellRun r;
  std::optional<std::string> answer = "unset";
  std::string error = r.run([&](GtkShell& shell) {
    auto asked = std::async(std::launch::async, [&] {
      // The default and cancel buttons are empty, so closing the dialog has no button to fall back
      // on.
      return shell.ask(Question{"Erase", "Erase everything?", {"Erase", "Cancel"}, "", ""});
    });
    EXPECT_TRUE(eventually([] {
      return onMain<bool>([] { return findWindow<GtkMessageDialog>(GTK_TYPE_MESSAGE_DIALOG); });
    }));
    // Quitting while the dialog is still open must release the waiting ask with nullopt.
    shell.quit();
    answer = asked.get();
  });
  EXPECT_EQ(error, "");
  EXPECT_EQ(answer, std::nullopt);
}

TEST(GtkShellLive, MenuShortcutsRunEnabledItemsOfTheCurrentMenuOnly) {
  ShellRun r;
  std::atomic<int> undone{0}, linked{0}, cleared{0};
  // A null action: the about role gives the item its behaviour.
  MenuItem about = item("About Fizzmoot", "Ctrl+Shift+F1", nullptr);
  about.role = "about";
  // The first menu holds an enabled item, a disabled one, one whose shortcut GTK cannot read, and
  // the About item.
  std::vector<MenuItem> first = {
      submenu("Edit", {item("Undo", "Ctrl+Z", [&] { ++undone; }),
                       item(
                           "Add Download Link\u2026", "Ctrl+L", [&] { ++linked; }, false),
                       item("Odd", "Hyper+Q", [] {}), about})};
  std::vector<MenuItem> second = {
      submenu("Party", {item("Clear Played Files", "Ctrl+R", [&] { ++cleared; })})};
  std::string error = r.run(
      [&](GtkShell& shell) {
        EXPECT_TRUE(
            eventually([] { return onMain<bool>([] { return mainWindow() != nullptr; }); }));
        EXPECT_TRUE(pressKey(GDK_KEY_z, GDK_CONTROL_MASK));
        EXPECT_TRUE(eventually([&] { return undone == 1; }));
        // The shortcut of a disabled item is taken by no accelerator.
        EXPECT_FALSE(pressKey(GDK_KEY_l, GDK_CONTROL_MASK));  // disabled

        // The About item's role shows the About dialog with the credits.
        EXPECT_TRUE(
            pressKey(GDK_KEY_F1, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK)));
        EXPECT_TRUE(eventually([] {
          return onMain<bool>([] {
            GtkWindow* dialog = findWindow<GtkAboutDialog>(GTK_TYPE_ABOUT_DIALOG);
            if (!dialog) return false;
            // The credits are read before the dialog is destroyed, so a later round finds no stale
            // About window.
            std::string credits = gtk_about_dialog_get_comments(GTK_ABOUT_DIALOG(dialog));
            gtk_widget_destroy(GTK_WIDGET(dialog));
            return credits.find("without warranty") != std::string::npos;
          });
        }));

        shell.setMenu(second);
        // The new menu is built on a later turn of the main loop.
        EXPECT_TRUE(eventually([&] { return pressKey(GDK_KEY_r, GDK_CONTROL_MASK); }));
        EXPECT_TRUE(eventually([&] { return cleared == 1; }));
        // The old menu's shortcuts go away with it, so Ctrl+Z no longer reaches Undo.
        EXPECT_FALSE(pressKey(GDK_KEY_z, GDK_CONTROL_MASK));  // gone with the old menu
        shell.quit();
      },
      first);
  EXPECT_EQ(error, "");
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(linked, 0);
  std::lock_guard lock(r.logMu);
  bool odd = false;
  // The unreadable Hyper+Q shortcut must be logged along with the item's label.
  for (const std::string& line : r.logged)
    odd = odd || line.find("Odd") != std::string::npos;
  EXPECT_TRUE(odd) << "the unusable shortcut was not logged";
}

TEST(GtkShellLive, ClosingTheWindowAsksTheApplicationFirst) {
  ShellRun r;
  // The beforeClose hook refuses the first close.
  r.allowClose = false;
  std::string error = r.run([&](GtkShell&) {
    auto close = [] {
      return onMain<bool>([] {
        GtkWindow* window = mainWindow();
        if (window) gtk_window_close(window);
        return window != nullptr;
      });
    };
    EXPECT_TRUE(eventually([&] { return onMain<bool>([] { return mainWindow() != nullptr; }); }));
    EXPECT_TRUE(close());
    // Gives a wrongly accepted close time to take effect before the check that the window stayed.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(onMain<bool>([] { return mainWindow() != nullptr; })) << "closed though refused";
    EXPECT_EQ(r.shutdowns, 0);
    r.allowClose = true;
    // Once closing is allowed, the window closes and run() returns without quit() ever being
    // called.
    EXPECT_TRUE(close());
  });
  EXPECT_EQ(error, "");
  // The refused close ran no shutdown. Only the second close did.
  EXPECT_EQ(r.shutdowns, 1);
}

// A notification service on the session bus that keeps what it is asked to show.
class FakeNotifications {
 public:
  // Registers on the bus; the calls are served on the main loop.
  explicit FakeNotifications(GDBusConnection* bus) : bus_(bus) {
    // Introspection for the two methods served here: Notify, with eight inputs and an id as
    // output, and GetCapabilities.
    static const char* kXml =
        "<node><interface name='org.freedesktop.Notifications'>"
        "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='s' direction='in'/><arg type='as' direction='in'/>"
        "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
        "<arg type='u' direction='out'/></method>"
        "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
        "</interface></node>";
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable kVTable = {&FakeNotifications::called, nullptr, nullptr, {}};
    // Registered on the given bus, with this object passed to called as its user data.
    object_ =
        g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications",
                                          node->interfaces[0], &kVTable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // Asks the bus for the Notifications name with no flags. The reply is thrown away and a
    // failure goes unreported.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 0u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
  }
  // Only the object is unregistered. The bus stays owned by the caller.
  ~FakeNotifications() { g_dbus_connection_unregister_object(bus_, object_); }

  // Returns a copy taken under the mutex, because called runs on the main loop while tests read
  // from their own thread.
  std::vector<std::string> shown() {
    std::lock_guard lock(mu_);
    return shown_;
  }

 private:
  static void called(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer self) {
    auto* fake = static_cast<FakeNotifications*>(self);
    if (g_strcmp0(method, "GetCapabilities") == 0) {
      // An empty list of capabilities.
      g_dbus_method_invocation_return_value(invocation, g_variant_new_parsed("(@as [],)"));
      return;
    }
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    // Children 3 and 4 of Notify's arguments are the summary and the body in the notification
    // interface. '&s' borrows the strings from parameters without copying them.
    g_variant_get_child(parameters, 3, "&s", &summary);
    g_variant_get_child(parameters, 4, "&s", &body);
    {
      std::lock_guard lock(fake->mu_);
      // Stored as 'summary: body', the form the test compares against.
      fake->shown_.push_back(std::string(summary) + ": " + body);
    }
    // Every Notify is answered with id 1.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
  }

  GDBusConnection* bus_;  // owned by the caller
  guint object_ = 0;
  std::mutex mu_;
  std::vector<std::string> shown_;
};

// Moves the pointer; without a window manager the window under it has the focus.
bool movePointer(int x, int y) {
  // Warps the default display's pointer on the main loop and always returns true.
  return onMain<bool>([x, y] {
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    gdk_device_warp(pointer, gdk_display_get_default_screen(display), x, y);
    return true;
  });
}

TEST(GtkShellLive, NotificationsShowOnlyWhileTheWindowIsNotActive) {
  ShellRun r;
  std::vector<std::string> shown;
  std::string error = r.run([&](GtkShell& shell) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
      ADD_FAILURE() << "no session bus";
      shell.quit();
      return;
    }
    {
      FakeNotifications service(bus);
      EXPECT_TRUE(eventually([] { return onMain<bool>([] { return mainWindow() != nullptr; }); }));
      // Moves the pointer to a point the test expects to lie off the window, so the shell must
      // become inactive before the notification is sent.
      movePointer(1000, 740);
      EXPECT_TRUE(eventually([&] { return !shell.active(); }));
      shell.notify("Ann is here", "They joined the party.");
      // While the shell is inactive, the notification reaches the fake service.
      EXPECT_TRUE(eventually([&] { return service.shown().size() == 1; }));

      movePointer(100, 300);
      EXPECT_TRUE(eventually([&] { return shell.active(); }));
      shell.notify("Bob is here", "They joined the party.");
      // Long enough for a notification sent by mistake to arrive before the list is read.
      std::this_thread::sleep_for(500ms);
      // Copied before the service is destroyed at the end of this block.
      shown = service.shown();
    }
    g_object_unref(bus);
    shell.quit();
  });
  EXPECT_EQ(error, "");
  // Only Ann's notification, sent while the window was inactive, was shown.
  EXPECT_EQ(shown, std::vector<std::string>{"Ann is here: They joined the party."});
}

}  // namespace
}  // namespace fz
