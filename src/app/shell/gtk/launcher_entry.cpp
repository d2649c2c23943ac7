/*
 * Turns a percentage badge into a progress value for the desktop's launcher entry and broadcasts
 * it on D-Bus, with the progress bar shown only when the badge parses.
 */
#include "app/shell/gtk/launcher_entry.h"

#include <gio/gio.h>

#include <cctype>

namespace fz {

std::optional<double> badgeProgress(const std::string& badge) {
  // Accepts one to three digits followed by '%', such as "7%", "50%" or "100%"; "" and "1000%"
  // fail on length alone.
  if (badge.size() < 2 || badge.size() > 4 || badge.back() != '%') return std::nullopt;
  int percent = 0;
  for (size_t i = 0; i + 1 < badge.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(badge[i]))) return std::nullopt;
    percent = percent * 10 + (badge[i] - '0');
  }
  // "250%" passes the length check but is refused here; "100%" gives 1.0 and "05%" gives 0.05.
  if (percent > 100) return std::nullopt;
  return percent / 100.0;
}

void updateLauncherEntry(GDBusConnection* bus, const std::string& badge) {
  if (!bus) return;
  std::optional<double> progress = badgeProgress(badge);
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  // Without a badge the progress is sent as 0 with progress-visible false, which hides the bar.
  g_variant_builder_add(&properties, "{sv}", "progress",
                        g_variant_new_double(progress.value_or(0)));
  g_variant_builder_add(&properties, "{sv}", "progress-visible",
                        g_variant_new_boolean(progress.has_value()));
  // A null destination broadcasts the signal to every listener on the bus.
  g_dbus_connection_emit_signal(bus, nullptr, "/app/fizzmoot/Fizzmoot",
                                "com.canonical.Unity.LauncherEntry", "Update",
                                g_variant_new("(sa{sv})", kLauncherURI, &properties), nullptr);
}

}  // namespace fz
