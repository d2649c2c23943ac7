// The window's position and size, kept in the data folder between runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fz {

struct WindowFrame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
};

// The smallest and the default window size.
constexpr int kMinWidth = 380;
constexpr int kMinHeight = 400;
constexpr int kDefaultWidth = 520;
constexpr int kDefaultHeight = 620;

// A screen area, as a monitor's work area.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Whether enough of the frame's top edge lies on one of the areas for the window to be
// grabbed and moved there (a kept place on a monitor that is gone is not).
bool frameReachable(const WindowFrame& frame, const std::vector<ScreenArea>& areas);

// The file that keeps the frame: the data folder + "/window-frame.json".
std::string windowFramePath();

// Reads a frame written by frameText(); nothing for text that is not one (damaged
// JSON, missing or mistyped members, sizes beyond any screen). Sizes below the
// window's minimum are raised to it.
std::optional<WindowFrame> parseWindowFrame(const std::string& text);
std::string frameText(const WindowFrame& frame);

// The frame kept in the file, or nothing when there is none or it is unreadable.
std::optional<WindowFrame> readWindowFrame(const std::string& path);

// Replaces the file (through a temporary file beside it, so that a crash leaves the
// old or the new frame); creates its folder. The error, or empty.
std::string writeWindowFrame(const std::string& path, const WindowFrame& frame);

}  // namespace fz
