// A question put to the host as a modal GTK dialog over the window.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/shell/shell.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace fz {

// Shows the dialog (main thread) and calls `answered` once with the chosen button.
// Escape or closing the dialog chooses the cancel button, or nothing without one;
// destroying the dialog unanswered gives nothing. The dialog is returned so that the
// shell can close it at quit.
GtkWidget* showQuestion(GtkWindow* parent, const Question& question,
                        std::function<void(std::optional<std::string>)> answered);

}  // namespace fz
