// The kind registry: a constant table in picker order. A row appears here when its activity
// lands; the greeting's kinds, opening, the script route and the kept names follow it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "apps/kind.h"

namespace fz::apps {

const std::vector<Kind>& kinds();
// The entry whose name is exactly `name`, or null.
const Kind* findKind(std::string_view name);
// Whether `name` is a kind's name (a kept state's name, besides "reel").
bool isActivityKind(std::string_view name);
// Whether a kept state may go under `name`: a kind's name, or "reel".
bool isKeptName(std::string_view name);
// Whether `name` is the page script of some kind (served under apps/).
bool isActivityScript(std::string_view name);

// The command catalogue of every kind in the registry, in registry order.
std::vector<Command> commands();
// The shared command groups.
std::vector<Command> lobbyCommands(const std::string& kind);
std::vector<Command> wallCommands(const std::string& kind);
std::vector<Command> officeCommands(const std::string& kind);

}  // namespace fz::apps
