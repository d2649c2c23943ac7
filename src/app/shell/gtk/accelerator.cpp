/*
 * Turns a shortcut written as "Mod+Mod+Key" into a GTK accelerator string. parts splits it at plus
 * signs, every part but the last must be a known modifier, and keyName maps the last part to a GDK
 * key name. Any unknown part makes the whole result nothing rather than a partial string.
 */
#include "app/shell/gtk/accelerator.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

namespace fz {
namespace {

// Key names of GDK for the characters and names a shortcut may end with.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kKeys = {{
    {",", "comma"},
    {".", "period"},
    {"/", "slash"},
    {"?", "question"},
    {";", "semicolon"},
    {":", "colon"},
    {"'", "apostrophe"},
    {"[", "bracketleft"},
    {"]", "bracketright"},
    {"\\", "backslash"},
    {"-", "minus"},
    {"=", "equal"},
    {"+", "plus"},
    {"`", "grave"},
    {"!", "exclam"},
    {"Space", "space"},
    {"Enter", "Return"},
    {"Return", "Return"},
    {"Tab", "Tab"},
    {"Esc", "Escape"},
    {"Escape", "Escape"},
    {"Delete", "Delete"},
    {"Backspace", "BackSpace"},
    {"Up", "Up"},
    {"Down", "Down"},
    {"Left", "Left"},
    {"Right", "Right"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"},
    {"Insert", "Insert"},
    {"Pause", "Pause"},
    {"Menu", "Menu"},
    {"Print", "Print"},
    {"<", "less"},
}};

// Ctrl, Control and Cmd all give GTK's primary modifier.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kModifiers = {{
    {"Ctrl", "<Primary>"},
    {"Control", "<Primary>"},
    {"Cmd", "<Primary>"},
    {"Shift", "<Shift>"},
    {"Alt", "<Alt>"},
    {"Option", "<Alt>"},
    {"Super", "<Super>"},
}};

std::optional<std::string> keyName(std::string_view key) {
  // A single letter or digit becomes lower case: "Z" gives "z".
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])))
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0]))));
  // F1 to F24 keep their name, while "F0", "F25" or "Fx" give nothing. A lone "F" has already been
  // handled by the single-character case.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 24) return std::string(key);
    return std::nullopt;
  }
  for (const auto& [name, gdk] : kKeys)
    if (key == name) return std::string(gdk);
  return std::nullopt;
}

// The parts of a shortcut between "+" signs; a "+" at the end is the plus key.
std::vector<std::string_view> parts(std::string_view shortcut) {
  std::vector<std::string_view> out;
  while (!shortcut.empty()) {
    // The search starts at 1 so that a leading "+" is a key, not a separator. "Ctrl++" splits into
    // "Ctrl" and "+", and "+" alone stays one part.
    size_t plus = shortcut.find('+', 1);
    if (plus == std::string_view::npos) {
      out.push_back(shortcut);
      break;
    }
    out.push_back(shortcut.substr(0, plus));
    shortcut.remove_prefix(plus + 1);
  }
  return out;
}

}  // namespace

std::optional<std::string> gtkAccelerator(const std::string& shortcut) {
  if (shortcut.empty()) return std::string();
  std::vector<std::string_view> keys = parts(shortcut);
  std::string modifiers;
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    std::string_view gdk;
    for (const auto& [name, mod] : kModifiers)
      if (keys[i] == name) gdk = mod;
    // A part before the last that is no known modifier, such as "Ctrl+A+B", makes the shortcut
    // unreadable.
    if (gdk.empty()) return std::nullopt;
    // A repeated modifier is added once: "Ctrl+Cmd+S" gives "<Primary>s".
    if (modifiers.find(gdk) == std::string::npos) modifiers += gdk;
  }
  std::optional<std::string> key = keyName(keys.back());
  if (!key) return std::nullopt;
  return modifiers + *key;
}

}  // namespace fz
