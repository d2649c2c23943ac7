/*
 * Sends desktop notifications through GApplication once a check, made a single time per Notifier,
 * finds that the bus daemon reports an owner for one of the listed notification services.
 */
#include "app/shell/gtk/notifier.h"

#include <gio/gio.h>

#include <chrono>
#include <string>

namespace fz {
namespace {

// The bus names that GNotification can hand a notification to.
constexpr const char* kServices[] = {"org.freedesktop.portal.Desktop",
                                     "org.freedesktop.Notifications", "org.gtk.Notifications"};

// Asks the bus daemon whether the name is owned, waiting at most 1000 ms; a failed call counts as
// not owned.
bool nameHasOwner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr,
      nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

}  // namespace

bool Notifier::serviceFound(GApplication* app) {
  // The answer is cached after the first check, including the case with no D-Bus connection, which
  // leaves notifications off.
  if (asked_) return available_;
  asked_ = true;
  GDBusConnection* bus = g_application_get_dbus_connection(app);
  if (bus)
    for (const char* name : kServices)
      if (nameHasOwner(bus, name)) available_ = true;
  if (!available_ && log_) log_("No notification service is running: notifications stay off.");
  return available_;
}

void Notifier::send(GApplication* app, const std::string& title, const std::string& text) {
  if (!serviceFound(app)) return;
  auto now = std::chrono::system_clock::now().time_since_epoch();
  // Each id is the current time in nanoseconds, so successive notifications get different ids and
  // do not replace one another.
  std::string id =
      "fz-" + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  GNotification* notification = g_notification_new(title.c_str());
  g_notification_set_body(notification, text.c_str());
  g_application_send_notification(app, id.c_str(), notification);
  g_object_unref(notification);
}

}  // namespace fz
