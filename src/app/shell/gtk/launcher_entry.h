// The download percentage on the desktop's launcher entry, for docks and panels that
// read the com.canonical.Unity.LauncherEntry signal (Ubuntu's dock, Plank, KDE's task
// manager). Others ignore it: the window title carries the badge too.
#pragma once

#include <optional>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace fz {

// The launcher entry's desktop file, named after the application id.
constexpr const char* kLauncherURI = "application://app.fizzmoot.Fizzmoot.desktop";

// The progress (0 to 1) a badge text such as "50%" stands for; nothing for an empty or
// other text.
std::optional<double> badgeProgress(const std::string& badge);

// Sends the launcher entry's progress for the badge (hidden when it has none).
void updateLauncherEntry(GDBusConnection* bus, const std::string& badge);

}  // namespace fz
