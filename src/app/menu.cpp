// The application menu, rebuilt whole from the state of the moment.
#include "app/app.h"
#include "app/shell/shell.h"

namespace fz {

namespace {

// An item that runs an action when chosen; enabled unless told otherwise.
MenuItem item(std::string label, std::string shortcut, std::function<void()> action,
              bool enabled = true) {
  MenuItem m;
  m.label = std::move(label);
  m.shortcut = std::move(shortcut);
  m.action = std::move(action);
  m.enabled = enabled;
  return m;
}

// An item that carries a role name for the shell instead of an action.
MenuItem role(std::string label, std::string shortcut, std::string name) {
  MenuItem m;
  m.label = std::move(label);
  m.shortcut = std::move(shortcut);
  m.role = std::move(name);
  return m;
}

// The About panel where the shell has one; elsewhere the action.
MenuItem aboutItem(std::function<void()> action) {
  // Carries both the "about" role and an action, so it still does something where the role isn't
  // handled.
  MenuItem m = role("About Fizzmoot", "", "about");
  m.action = std::move(action);
  return m;
}

// A default MenuItem, with no label, action or children, serves as the separator.
MenuItem separator() {
  return MenuItem{};
}

MenuItem submenu(std::string label, std::vector<MenuItem> children) {
  MenuItem m;
  m.label = std::move(label);
  m.children = std::move(children);
  return m;
}

const char* const kHelpPage = "https://fizzmoot.app/help";
const char* const kReleaseNotes = "https://fizzmoot.app/releases";

}  // namespace

// Rebuilt on each call from locked_, party_, undo_ and redo_. Most items don't act themselves:
// they emit an "ask" or "edit" event to the shell captured at build time, and do nothing when
// there is no shell.
std::vector<MenuItem> App::menu() {
  Shell* shell = ctx_;
  // A factory: each call makes a closure bound to one sheet name.
  auto ask = [shell](std::string sheet) {
    return [shell, sheet] {
      if (shell) shell->emit("ask", sheet);
    };
  };
  auto edit = [shell](std::string what) {
    return [shell, what] {
      if (shell) shell->emit("edit", what);
    };
  };
  // While locked_, items that change settings or the party are shown disabled.
  const bool open = !locked_;
  const bool sealed = party_ && party_->sealed();

  std::vector<MenuItem> app = {
      aboutItem([this] { log("Fizzmoot: a watch party from your own computer."); }),
      item("Check for Updates\u2026", "", ask("updates")),
      separator(),
      item("Settings\u2026", "Ctrl+,", ask("prefs"), open),
      separator(),
      role("Hide Fizzmoot", "Ctrl+H", "hide"),
      role("Hide Others", "Ctrl+Alt+H", "hideOthers"),
      role("Show All", "", "showAll"),
      separator(),
      role("Quit Fizzmoot", "Ctrl+Q", "quit"),
  };
  // The labels name the pending step, so a step called "X" reads "Undo X"; without one they read
  // plain "Undo" and "Redo".
  std::vector<MenuItem> editMenu = {
      item(undo_ ? "Undo " + undo_->name : "Undo", "Ctrl+Z", edit("undo")),
      item(redo_ ? "Redo " + redo_->name : "Redo", "Ctrl+Shift+Z", edit("redo")),
      separator(),
      role("Cut", "Ctrl+X", "cut"),
      role("Copy", "Ctrl+C", "copy"),
      role("Paste", "Ctrl+V", "paste"),
      role("Select All", "Ctrl+A", "selectAll"),
  };
  // Clearing played files goes through doJob instead of running on the menu caller's thread.
  std::vector<MenuItem> party = {
      item("Add Download Link\u2026", "Ctrl+L", ask("link"), open),
      item(
          "Clear Played Files", "Ctrl+R", [this] { doJob([this] { clearPlayed(); }); }, open),
      item("Clear Download Cache\u2026", "", ask("clear"), open),
      item("Erase All Data\u2026", "", ask("erase"), open),
      separator(),
  };
  // Three cases. Locked or no party gives a disabled "Use Encryption". A sealed party gives a
  // checked, disabled status line plus change and turn-off items. Otherwise an active "Use
  // Encryption" is shown.
  if (locked_ || !party_) {
    party.push_back(item("Use Encryption\u2026", "", nullptr, false));
  } else if (sealed) {
    MenuItem on = item("Encryption Is On", "", nullptr, false);
    on.checked = true;
    party.push_back(on);
    party.push_back(item("Change Passcode\u2026", "", ask("change")));
    party.push_back(item("Stop Using Encryption\u2026", "", ask("off")));
  } else {
    party.push_back(item("Use Encryption\u2026", "", ask("on")));
  }
  std::vector<MenuItem> window = {
      role("Minimize", "Ctrl+M", "minimize"),
  };
  std::vector<MenuItem> help = {
      item("Fizzmoot Help", "Ctrl+?",
           [shell] {
             // Both web pages open through the shell; without one the item does nothing.
             if (shell) shell->openURL(kHelpPage);
           }),
      item("Keyboard Shortcuts", "Ctrl+/", ask("keys")),
      item("Welcome to Fizzmoot", "", ask("welcome")),
      separator(),
      item("Show Log", "Ctrl+Alt+L", ask("log")),
      item("Release Notes", "",
           [shell] {
             if (shell) shell->openURL(kReleaseNotes);
           }),
  };
  // Five submenus, returned in menu-bar order.
  return {submenu("Fizzmoot", std::move(app)), submenu("Edit", std::move(editMenu)),
          submenu("Party", std::move(party)), submenu("Window", std::move(window)),
          submenu("Help", std::move(help))};
}

void App::setMenu() {
  // Nothing happens until a shell is attached.
  if (ctx_) ctx_->setMenu(menu());
}

}  // namespace fz
