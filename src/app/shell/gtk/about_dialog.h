// The About dialog with the application's credits.
#pragma once

#include <string>

typedef struct _GtkWindow GtkWindow;

namespace fz {

// The credits: who made it, what it uses, and its licence with the disclaimer.
std::string aboutCredits();

// Shows the dialog over the window and brings it to the front (main thread).
void showAbout(GtkWindow* parent);

}  // namespace fz
