// One entry of the kind registry, and the commands its page sends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/activity.h"

namespace fz::apps {

// One argument of a command, as reference data: `Type` is "int", "num", "str", "strs",
// "bool", "points", "tiles" or "ops".
struct Field {
  std::string Name;
  std::string Type;
  double Lo = 0;
  double Hi = 0;
  size_t Max = 0;
};

struct Command {
  std::string Kind;  // the activity kind
  std::string Word;  // the command word ("kind" of the message)
  std::vector<Field> Fields;
};

struct Kind {
  std::string Name;    // key to open it, key of its kept state, and its script's name
  std::string Title;   // on the window and in the announcements
  std::string Icon;    // the window's icon, by its name in the page's icon set
  bool Glass = false;  // a see-through layer over the video rather than a framed window
  std::string Size;    // first placement: "full", "bare", "big" or "small"
  int Min = 1;         // players needed; shown by the picker, not enforced
  std::function<std::unique_ptr<Activity>(Room&)> New;
  // The commands its page sends (reference data, never consulted at run time).
  std::function<std::vector<Command>()> Commands;

  // "office" for the seven document kinds, else the kind's name.
  std::string Script() const;
};

}  // namespace fz::apps
