/*
 * Checks gtkAccelerator, which turns the menu's 'Ctrl+Shift+Z' style shortcuts into GTK
 * accelerator strings. Each case's result must match the expected text and, when GTK itself parses
 * it, give the expected key and modifier mask. An empty shortcut maps to an empty accelerator.
 * Unknown modifiers, missing or unknown keys and doubled separators are refused with nullopt.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "app/shell/gtk/accelerator.h"

namespace fz {
namespace {

// One shortcut, the accelerator string expected from it, and the key and modifiers GTK should read
// back from that string.
struct Case {
  const char* shortcut;
  const char* accelerator;
  guint key;
  GdkModifierType mods;
};

// Every shortcut the application's menu uses, and the edges of the notation.
const Case kCases[] = {
    {"Ctrl+Z", "<Primary>z", GDK_KEY_z, GDK_CONTROL_MASK},
    {"Ctrl+Shift+Z", "<Primary><Shift>z", GDK_KEY_z,
     static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
    {"Ctrl+Alt+L", "<Primary><Alt>l", GDK_KEY_l,
     static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_MOD1_MASK)},
    {"Ctrl+Alt+H", "<Primary><Alt>h", GDK_KEY_h,
     static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_MOD1_MASK)},
    {"Ctrl+,", "<Primary>comma", GDK_KEY_comma, GDK_CONTROL_MASK},
    {"Ctrl+?", "<Primary>question", GDK_KEY_question, GDK_CONTROL_MASK},
    {"Ctrl+/", "<Primary>slash", GDK_KEY_slash, GDK_CONTROL_MASK},
    {"Ctrl+Q", "<Primary>q", GDK_KEY_q, GDK_CONTROL_MASK},
    {"Ctrl+M", "<Primary>m", GDK_KEY_m, GDK_CONTROL_MASK},
    {"Ctrl++", "<Primary>plus", GDK_KEY_plus, GDK_CONTROL_MASK},
    {"Shift+Ctrl+1", "<Shift><Primary>1", GDK_KEY_1,
     static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
    {"F5", "F5", GDK_KEY_F5, static_cast<GdkModifierType>(0)},
    {"Ctrl+Space", "<Primary>space", GDK_KEY_space, GDK_CONTROL_MASK},
    {"Alt+PageDown", "<Alt>Page_Down", GDK_KEY_Page_Down, GDK_MOD1_MASK},
};

TEST(GtkAccelerator, TurnsShortcutsIntoAcceleratorsGtkReads) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.shortcut);
    std::optional<std::string> accel = gtkAccelerator(c.shortcut);
    ASSERT_TRUE(accel);
    EXPECT_EQ(*accel, c.accelerator);
    // <Primary> is resolved through the display's keymap; without a display it is
    // read here as what it is on Linux, <Control>.
    std::string parsed = *accel;
    // 9 is the length of '<Primary>'. Only the first occurrence is replaced, and each expected
    // accelerator holds at most one.
    if (size_t at = parsed.find("<Primary>"); at != std::string::npos)
      parsed.replace(at, 9, "<Control>");
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(parsed.c_str(), &key, &mods);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(mods, c.mods);
  }
}

TEST(GtkAccelerator, AnEmptyShortcutIsNoAccelerator) {
  // Empty means the item has no shortcut and counts as a success, unlike the nullopt returned for
  // a refused shortcut.
  EXPECT_EQ(gtkAccelerator(""), std::optional<std::string>(""));
}

TEST(GtkAccelerator, RefusesShortcutsItCannotRead) {
  for (const char* bad :
       {"Ctrl+", "Ctrl+Shift", "Hyper+Z", "Ctrl+F99", "Ctrl+F0", "Ctrl+Zz", "Ctrl+Ü", "Ctrl++Z"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(gtkAccelerator(bad));
  }
}

}  // namespace
}  // namespace fz
