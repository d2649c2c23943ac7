// A shell that shows nothing: it counts the views the App sends and answers no question.
#pragma once

#include <atomic>

#include "app/shell/shell.h"

namespace fz::bench {

class QuietShell : public Shell {
 public:
  void emit(const std::string& event, const Json&) override { views += event == "view"; }
  std::optional<std::string> ask(const Question&) override { return std::nullopt; }
  std::optional<std::string> clipboardText() override { return std::nullopt; }
  void setClipboardText(const std::string&) override {}
  void setMenu(const std::vector<MenuItem>&) override {}
  void openURL(const std::string&) override {}
  void notify(const std::string&, const std::string&) override {}
  void setBadge(const std::string&) override {}
  bool active() override { return true; }
  void hide() override {}
  void show() override {}
  void quit() override {}
  std::atomic<int> views = 0;
};

}  // namespace fz::bench
