/*
 * Builds GTK menus from MenuItem trees: items with children get a submenu, and leaves get an
 * accelerator and an activate handler. Each leaf's handler holds a Choice, which is a copy of the
 * item without its children together with the chosen callback; the Choice is freed when the
 * handler is disconnected, which happens when its widget is destroyed.
 */
#include "app/shell/gtk/menu_bar.h"

#include <gtk/gtk.h>

#include "app/shell/gtk/accelerator.h"

namespace fz {
namespace {

struct Choice {
  MenuItem item;
  MenuChosen chosen;
};

// Runs on a leaf's activate signal, whether it comes from a click or from its accelerator.
void onActivate(GtkMenuItem*, gpointer data) {
  auto* choice = static_cast<Choice*>(data);
  choice->chosen(choice->item);
}

void forgetChoice(gpointer data, GClosure*) {
  delete static_cast<Choice*>(data);
}

// gtkAccelerator gives nothing for a shortcut it cannot convert and an empty string for no
// shortcut. The item is logged when conversion fails or GTK's parser finds no key; an empty
// shortcut is left off without logging.
void addAccelerator(GtkWidget* widget, GtkAccelGroup* accelerators, const MenuItem& item,
                    const Logger& log) {
  std::optional<std::string> accel = gtkAccelerator(item.shortcut);
  guint key = 0;
  GdkModifierType mods{};
  if (accel && !accel->empty()) gtk_accelerator_parse(accel->c_str(), &key, &mods);
  if (!accel || (!accel->empty() && key == 0)) {
    if (log) log("The menu item " + item.label + " has an unusable shortcut " + item.shortcut);
    return;
  }
  if (key != 0)
    gtk_widget_add_accelerator(widget, "activate", accelerators, key, mods, GTK_ACCEL_VISIBLE);
}

// Declared ahead because makeMenu and makeItem call each other for nested menus.
GtkWidget* makeItem(const MenuItem& item, GtkAccelGroup* accelerators, const MenuChosen& chosen,
                    const Logger& log);

GtkWidget* makeMenu(const std::vector<MenuItem>& items, GtkAccelGroup* accelerators,
                    const MenuChosen& chosen, const Logger& log) {
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
  for (const MenuItem& child : items)
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), makeItem(child, accelerators, chosen, log));
  return menu;
}

GtkWidget* makeItem(const MenuItem& item, GtkAccelGroup* accelerators, const MenuChosen& chosen,
                    const Logger& log) {
  // An empty label makes a separator, whatever else the item holds.
  if (item.label.empty()) return gtk_separator_menu_item_new();
  GtkWidget* widget;
  // Only checked items become check items; an unchecked one is a plain item.
  if (item.checked) {
    widget = gtk_check_menu_item_new_with_label(item.label.c_str());
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
  } else {
    widget = gtk_menu_item_new_with_label(item.label.c_str());
  }
  gtk_widget_set_sensitive(widget, item.enabled);
  // An item with children only opens its submenu, so it gets no accelerator and no handler.
  if (!item.children.empty()) {
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget),
                              makeMenu(item.children, accelerators, chosen, log));
    return widget;
  }
  addAccelerator(widget, accelerators, item, log);
  // The children are dropped from the copy the handler keeps, so each leaf stores only its own
  // data.
  MenuItem copy = item;
  copy.children.clear();
  g_signal_connect_data(widget, "activate", G_CALLBACK(onActivate),
                        new Choice{std::move(copy), chosen}, forgetChoice,
                        static_cast<GConnectFlags>(0));
  return widget;
}

}  // namespace

void fillMenuBar(GtkWidget* bar, GtkAccelGroup* accelerators, const std::vector<MenuItem>& menu,
                 const MenuChosen& chosen, const Logger& log) {
  // Destroying the old items also disconnects their handlers, which frees their Choices.
  GList* old = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* it = old; it; it = it->next)
    gtk_widget_destroy(GTK_WIDGET(it->data));
  g_list_free(old);
  for (const MenuItem& item : menu)
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), makeItem(item, accelerators, chosen, log));
  gtk_widget_show_all(bar);
}

}  // namespace fz
