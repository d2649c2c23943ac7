// The application menu as a GTK menu bar with keyboard accelerators.
#pragma once

#include <functional>
#include <vector>

#include "app/shell/shell.h"
#include "util/logger.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace fz {

// Called on the main thread with a copy of the chosen item (without its children).
using MenuChosen = std::function<void(const MenuItem&)>;

// Empties the bar and fills it, and the new accelerator group, from the menu: top-level
// items with children become menus, empty labels separators, checked items check
// items; disabled items are greyed out and their shortcuts do nothing. A shortcut
// that cannot be read is logged and left off.
void fillMenuBar(GtkWidget* bar, GtkAccelGroup* accelerators, const std::vector<MenuItem>& menu,
                 const MenuChosen& chosen, const Logger& log);

}  // namespace fz
