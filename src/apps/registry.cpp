#include "apps/registry.h"

#include "apps/graffiti/graffiti.h"
#include "apps/poll/poll.h"
#include "apps/sketch/sketch.h"

namespace fz::apps {

const std::vector<Kind>& kinds() {
  // Picker order. Each activity adds its row when it lands.
  static const std::vector<Kind> table = {
      {"graffiti", "Graffiti", "spray-can", true, "full", 1, newGraffiti, graffitiCommands},
      {"sketch", "Sketch", "pencil-line", false, "big", 2, newSketch, sketchCommands},
      {"poll", "Polls", "chart-column", false, "small", 1, newPoll, pollCommands},
  };
  return table;
}

const Kind* findKind(std::string_view name) {
  for (const Kind& kind : kinds()) {
    if (kind.Name == name) return &kind;
  }
  return nullptr;
}

bool isActivityKind(std::string_view name) {
  return findKind(name) != nullptr;
}

bool isKeptName(std::string_view name) {
  return name == "reel" || isActivityKind(name);
}

bool isActivityScript(std::string_view name) {
  for (const Kind& kind : kinds()) {
    if (kind.Script() == name) return true;
  }
  return false;
}

std::vector<Command> commands() {
  std::vector<Command> all;
  for (const Kind& kind : kinds()) {
    if (!kind.Commands) continue;
    for (Command& command : kind.Commands())
      all.push_back(std::move(command));
  }
  return all;
}

std::vector<Command> lobbyCommands(const std::string& kind) {
  return {{kind, "join", {}}, {kind, "leave", {}}, {kind, "start", {}}};
}

std::vector<Command> wallCommands(const std::string& kind) {
  return {
      {kind,
       "line",
       {{"n", "int", 1, 5, 0},
        {"c", "int", 0, 5, 0},
        {"w", "int", 0, 2, 0},
        {"p", "points", 0, 0, 0}}},
      {kind, "erase", {{"p", "points", 0, 0, 0}}},
      {kind, "undo", {}},
      {kind, "clear", {}},
  };
}

std::vector<Command> officeCommands(const std::string& kind) {
  return {
      {kind,
       "edit",
       {{"base", "int", 0, 1000, 0}, {"eid", "str", 0, 0, 40}, {"ops", "ops", 0, 0, 0}}},
      {kind, "snap", {{"seq", "int", 0, 1000, 0}, {"text", "str", 0, 0, 2000}}},
      {kind, "seed", {{"text", "str", 0, 0, 2000}}},
      {kind, "sync", {}},
  };
}

}  // namespace fz::apps
