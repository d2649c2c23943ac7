/*
 * Converts the window's position and size to JSON text and back, keeps that text in the data
 * folder, and checks a kept frame against the screens. parseWindowFrame accepts only an object
 * with four integer members within ±kLargest and raises small sizes to the minimum.
 * readWindowFrame feeds a file's whole text to it. writeWindowFrame writes frameText's output to a
 * temporary file, which a rename then puts in place of the old one.
 */
#include "app/shell/gtk/window_frame.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "util/dirs.h"
#include "util/json.h"

namespace fz {
namespace {

namespace fs = std::filesystem;

// No screen is wider or taller than this; a larger size is a damaged file.
constexpr int kLargest = 32768;

// Gives the member as an int, or nothing when it is absent, not an integer (12.0 and "12" both
// fail) or outside ±kLargest. The range is checked on the int64_t before the cast, so a value such
// as 5000000000 cannot wrap into range.
std::optional<int> number(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  int64_t n = it->get<int64_t>();
  if (n < -kLargest || n > kLargest) return std::nullopt;
  return static_cast<int>(n);
}

// How much of the window's top edge must lie on a screen to count as reachable.
constexpr int kReachableWidth = 100;
constexpr int kReachableHeight = 30;

}  // namespace

// A frame counts on an area when the kReachableHeight-tall strip at its top overlaps the area by
// at least 100 pixels across (or the full width of a narrower frame) and by all 30 pixels down.
// Example: a frame at x=-50, width 120, on an area starting at 0 overlaps 0..70; 70 < 100, so it
// does not count there. An empty list gives false.
bool frameReachable(const WindowFrame& frame, const std::vector<ScreenArea>& areas) {
  for (const ScreenArea& area : areas) {
    int left = std::max(frame.x, area.x);
    int right = std::min(frame.x + frame.width, area.x + area.width);
    int top = std::max(frame.y, area.y);
    int bottom = std::min(frame.y + kReachableHeight, area.y + area.height);
    if (right - left >= std::min(kReachableWidth, frame.width) && bottom - top >= kReachableHeight)
      return true;
  }
  return false;
}

// Empty when there is no data folder, which writeWindowFrame turns into the error "no data
// folder".
std::string windowFramePath() {
  std::string dir = dataDir();
  return dir.empty() ? "" : dir + "/window-frame.json";
}

std::optional<WindowFrame> parseWindowFrame(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto x = number(j, "x"), y = number(j, "y");
  auto width = number(j, "width"), height = number(j, "height");
  if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  // Sizes must be positive before they are raised: width 200 becomes kMinWidth 380, while 0 or -5
  // rejects the whole frame.
  WindowFrame frame{*x, *y, std::max(*width, kMinWidth), std::max(*height, kMinHeight)};
  auto maximized = j.find("maximized");
  // A missing "maximized" keeps the default false; one that is present but not a boolean rejects
  // the frame.
  if (maximized != j.end()) {
    if (!maximized->is_boolean()) return std::nullopt;
    frame.maximized = maximized->get<bool>();
  }
  return frame;
}

std::string frameText(const WindowFrame& frame) {
  Json j{{"x", frame.x},
         {"y", frame.y},
         {"width", frame.width},
         {"height", frame.height},
         {"maximized", frame.maximized}};
  return j.dump() + "\n";
}

std::optional<WindowFrame> readWindowFrame(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return parseWindowFrame(text.str());
}

std::string writeWindowFrame(const std::string& path, const WindowFrame& frame) {
  if (path.empty()) return "no data folder";
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return fmt::format("can't make the folder: {}", ec.message());
  std::string temporary = path + ".new";
  {
    // The nested scope closes the stream before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << frameText(frame);
    out.flush();
    // flush() makes write errors show in the stream state here; on failure the partial temporary
    // is removed and the old file stays as it was.
    if (!out) {
      fs::remove(temporary, ec);
      return "can't write the file";
    }
  }
  // The rename swaps the new text in as one step; if it fails, the temporary is removed and the
  // old file stays.
  fs::rename(temporary, path, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return "can't replace the file";
  }
  return "";
}

}  // namespace fz
