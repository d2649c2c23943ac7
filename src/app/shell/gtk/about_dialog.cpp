/*
 * Builds the About dialog from the credits text, with the build's version only when one is defined
 * at compile time.
 */
#include "app/shell/gtk/about_dialog.h"

#include <gtk/gtk.h>

namespace fz {

std::string aboutCredits() {
  return "Made by the Fizzmoot developers.\n"
         "Uses FFmpeg, the Fizzmoot media server, cloudflared, pandoc, Datasette, SQLite, "
         "GTK, WebKitGTK, Boost, OpenSSL, libcurl, hls.js, PDF.js, the DejaVu fonts, "
         "Lucide icons and an English word list.\n"
         "Free software, given as is under the licence that comes with it, without warranty "
         "of any kind, not even of fitness for a particular purpose.";
}

void showAbout(GtkWindow* parent) {
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, "Fizzmoot");
#ifdef FZ_VERSION
  gtk_about_dialog_set_version(about, FZ_VERSION);
#endif
  gtk_about_dialog_set_comments(about, aboutCredits().c_str());
  gtk_about_dialog_set_logo_icon_name(about, "video-display");
  // Transient and modal, so it stays above the parent and takes its input until answered.
  gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Any response, closing included, destroys the dialog, so every call makes a fresh one.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace fz
