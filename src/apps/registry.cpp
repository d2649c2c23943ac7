/*
 * Lists every activity kind in one constant table and answers each name question by scanning it.
 * `findKind` matches exact names. Kept names, page scripts and the full command catalogue are all
 * derived from the same rows, so a kind's row is what makes its name, script and commands known
 * here.
 */
#include "apps/registry.h"

#include "apps/anagram/anagram.h"
#include "apps/bingo/bingo.h"
#include "apps/blanks/blanks.h"
#include "apps/graffiti/graffiti.h"
#include "apps/poll/poll.h"
#include "apps/reel/viewer.h"
#include "apps/room/avatars.h"
#include "apps/sketch/sketch.h"
#include "apps/spies/spies.h"
#include "apps/stickies/stickies.h"
#include "apps/tiles/tiles.h"
#include "apps/werewolf/werewolf.h"
#include "apps/wordgrid/wordgrid.h"

namespace fz::apps {

// The function-local static is built on first call and shared afterwards. The references and
// pointers into it handed out by `findKind` stay valid for the rest of the program.
const std::vector<Kind>& kinds() {
  // Picker order. Each activity adds its row when it lands.
  static const std::vector<Kind> table = {
      {"graffiti", "Graffiti", "spray-can", true, "full", 1, newGraffiti, graffitiCommands},
      {"stickies", "Stickies", "sticky-note", true, "bare", 1, newStickies, stickiesCommands},
      {"room", "Room", "door-open", false, "big", 1, newRoom, roomCommands},
      {"bingo", "Bingo", "grid-3x3", false, "small", 1, newBingo, bingoCommands},
      {"wordgrid", "Word Grid", "dices", false, "big", 1, newWordGrid, wordGridCommands},
      {"tiles", "Tiles", "spell-check", false, "big", 1, newTiles, tilesCommands},
      {"anagram", "Anagrams", "shuffle", false, "small", 1, newAnagram, anagramCommands},
      {"sketch", "Sketch", "pencil-line", false, "big", 2, newSketch, sketchCommands},
      {"blanks", "Blanks", "text-cursor-input", false, "big", 1, newBlanks, blanksCommands},
      {"spies", "Spies", "venetian-mask", false, "big", 4, newSpies, spiesCommands},
      {"werewolf", "Werewolf", "moon-star", false, "big", 4, newWerewolf, werewolfCommands},
      {"poll", "Polls", "chart-column", false, "small", 1, newPoll, pollCommands},
      {"reel", "Graffiti Reel", "film", false, "big", 1, newReelViewer,
       [] { return std::vector<Command>{}; }},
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

// "reel" is accepted by name here, and through the table as well.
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
    // A kind whose `Commands` function is empty adds nothing instead of being called.
    if (!kind.Commands) continue;
    // Each `Commands()` call builds a fresh vector, so moving its entries out leaves the table
    // unchanged.
    for (Command& command : kind.Commands())
      all.push_back(std::move(command));
  }
  return all;
}

// The shared groups give every kind that uses them the same words under its own kind name.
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
