/*
 * Shows a modal question dialog whose buttons are numbered by position and maps the response
 * number back to a button label. An Asked record belongs to the response handler and makes sure
 * the answer callback runs exactly once: with the response, or with nothing if the dialog is
 * destroyed first.
 */
#include "app/shell/gtk/question_dialog.h"

#include <gtk/gtk.h>

#include <memory>

namespace fz {
namespace {

struct Asked {
  Question question;
  std::function<void(std::optional<std::string>)> answered;
  bool done = false;

  // Both onResponse and onDestroyed call finish, so done keeps the callback to a single call.
  void finish(std::optional<std::string> button) {
    if (done) return;
    done = true;
    answered(std::move(button));
  }
};

void onResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto* asked = static_cast<Asked*>(data);
  const std::vector<std::string>& buttons = asked->question.buttons;
  // Responses of zero or more are button indexes; negative ones, from Escape or closing the
  // window, fall back to the cancel button or to nothing.
  if (response >= 0 && static_cast<size_t>(response) < buttons.size())
    asked->finish(buttons[static_cast<size_t>(response)]);
  else if (!asked->question.cancelButton.empty())
    asked->finish(asked->question.cancelButton);
  else
    asked->finish(std::nullopt);
  // Destroying the dialog disconnects the handler, and its destroy notify frees Asked; the finish
  // called there does nothing because done is already set.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void onDestroyed(gpointer data, GClosure*) {
  auto* asked = static_cast<Asked*>(data);
  asked->finish(std::nullopt);
  delete asked;
}

}  // namespace

GtkWidget* showQuestion(GtkWindow* parent, const Question& question,
                        std::function<void(std::optional<std::string>)> answered) {
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.title.c_str());
  if (!question.message.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             question.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
  std::vector<std::string> buttons = question.buttons;
  // With no buttons an "OK" button is added as index 0.
  if (buttons.empty()) buttons.push_back("OK");
  for (size_t i = 0; i < buttons.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<gint>(i));
    // A default button that matches no label leaves the dialog without a default response.
    if (buttons[i] == question.defaultButton)
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<gint>(i));
  }
  auto* asked = new Asked{question, std::move(answered)};
  // Asked keeps the button list as shown, so response 0 maps to "OK" when that button was added.
  asked->question.buttons = buttons;
  g_signal_connect_data(dialog, "response", G_CALLBACK(onResponse), asked, onDestroyed,
                        static_cast<GConnectFlags>(0));
  gtk_widget_show(dialog);
  return dialog;
}

}  // namespace fz
