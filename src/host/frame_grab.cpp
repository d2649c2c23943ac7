/*
 * Runs ffmpeg to write a single PNG frame of a file to its standard output, then reads the PNG's
 * size into the picture record. When the run fails or prints nothing, reason picks the most
 * specific explanation available.
 */
#include "host/frame_grab.h"

#include <fmt/format.h>

#include "media/input_path.h"
#include "media/printed_run.h"
#include "store/image_size.h"
#include "util/process.h"

namespace fz {
namespace {

// The last line ffmpeg complained with, or a reason of our own when it said nothing.
std::string reason(const Printed& run) {
  if (!run.startError.empty()) return run.startError;
  // Trailing whitespace is trimmed, then only the last line is kept: "x\ny\n" gives "y".
  std::string errors = run.errors;
  while (!errors.empty() &&
         (errors.back() == '\n' || errors.back() == '\r' || errors.back() == ' '))
    errors.pop_back();
  if (size_t line = errors.rfind('\n'); line != std::string::npos) errors.erase(0, line + 1);
  if (!errors.empty()) return errors;
  // Order of fallbacks: the start error, ffmpeg's last line, a timeout, a signal, a nonzero exit
  // code, and for a clean exit with no output, "ffmpeg wrote no picture".
  if (run.status.timedOut) return "timed out";
  if (run.status.signal != 0) return fmt::format("ffmpeg ended by signal {}", run.status.signal);
  if (run.status.code != 0) return fmt::format("ffmpeg exited with code {}", run.status.code);
  return "ffmpeg wrote no picture";
}

}  // namespace

// -ss comes before -i so that the input itself is seeked, with the position printed to three
// decimals, so 12.5 becomes "12.500". The filter widens by the sample aspect ratio to an even
// width, then caps the width at 1280 while keeping the height even: 1920x1080 becomes 1280x720.
std::vector<std::string> frameGrabArgs(const std::string& path, double position) {
  return {"-v",
          "error",
          "-nostdin",
          "-ss",
          fmt::format("{:.3f}", position),
          "-i",
          ffmpegInput(path),
          "-frames:v",
          "1",
          "-an",
          "-sn",
          "-vf",
          "scale=trunc(iw*sar/2)*2:ih,setsar=1,scale='min(1280,iw)':-2",
          "-f",
          "image2",
          "-update",
          "1",
          "-c:v",
          "png",
          "pipe:1"};
}

apps::Movie::Frame grabFrame(const std::string& path, const std::string& title, double position) {
  Printed run = runPrinted(ffmpegCmd(kGrabLimit, {}, frameGrabArgs(path, position)));
  if (!run.success() || run.output.empty()) return {"", {}, "no frame: " + reason(run)};
  // If the PNG's size can't be read, width and height are zero, but the frame is still returned.
  ImageSize size = pngSize(run.output).value_or(ImageSize{});
  apps::Picture picture{"", size.w, size.h, position, title};
  return {std::move(run.output), std::move(picture), ""};
}

}  // namespace fz
