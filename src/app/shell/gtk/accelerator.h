// Menu shortcuts as the application writes them ("Ctrl+Shift+Z") turned into GTK
// accelerator strings ("<Primary><Shift>z").
#pragma once

#include <optional>
#include <string>

namespace fz {

// The GTK accelerator for a shortcut; "" for an empty shortcut, nothing for one this
// function cannot read (an unknown modifier or key name, or no key at all).
std::optional<std::string> gtkAccelerator(const std::string& shortcut);

}  // namespace fz
