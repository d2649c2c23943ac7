// What the application needs from the desktop shell that carries its window page.
// Two shells implement it: the native window and the browser shell.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"

namespace fz {

// One item of the application menu. Items with children are menus; an empty label
// is a separator.
struct MenuItem {
  std::string label;
  std::string shortcut;  // "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Alt+L"; empty for none
  bool enabled = true;
  bool checked = false;
  std::string role;  // a standard action the shell provides ("quit", "hide", "cut", ...)
  std::function<void()> action;
  std::vector<MenuItem> children;
};

struct Question {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
  std::string defaultButton;
  std::string cancelButton;
};

// The shell's context, as the application holds it once the window exists.
// Every method may be called from any thread.
class Shell {
 public:
  virtual ~Shell() = default;

  // Sends a named event ("view", "ask", "edit") with one argument to the page.
  virtual void emit(const std::string& event, const Json& data) = 0;

  // Asks a question and blocks until it is answered; the chosen button, or nothing
  // when the dialog failed.
  virtual std::optional<std::string> ask(const Question& question) = 0;

  virtual std::optional<std::string> clipboardText() = 0;
  virtual void setClipboardText(const std::string& text) = 0;

  virtual void setMenu(const std::vector<MenuItem>& menu) = 0;
  virtual void openURL(const std::string& url) = 0;
  virtual void notify(const std::string& title, const std::string& text) = 0;
  virtual void setBadge(const std::string& text) = 0;
  virtual bool active() = 0;
  virtual void hide() = 0;
  virtual void show() = 0;
  virtual void quit() = 0;
};

// The operations bound to the window page. `call` runs one by name with its JSON
// arguments and gives its JSON result (null when it has none), or nothing for an
// unknown name. A call with unusable arguments throws std::invalid_argument.
class Bindings {
 public:
  virtual ~Bindings() = default;
  virtual std::optional<Json> call(const std::string& name, const Json& args) = 0;
};

// What the application gives the shell when it starts it.
struct ShellHooks {
  Bindings* bindings = nullptr;                      // owned by the application
  std::function<void(Shell&)> startup;               // once the window exists
  std::function<bool()> beforeClose;                 // false refuses the close
  std::function<void()> shutdown;                    // at quit
  std::function<void(const std::string&)> openFile;  // files opened with the application
  std::function<std::vector<MenuItem>()> menu;       // the menu at start
  std::function<bool()> keepsFiles;                  // false once everything was erased
};

}  // namespace fz
