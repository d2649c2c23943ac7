// The cues of a text subtitle track, converted to WebVTT by ffmpeg.
#include <chrono>

#include "media/cue.h"
#include "media/input_path.h"
#include "media/printed_run.h"

namespace fz {
namespace {

constexpr auto kConvertLimit = std::chrono::seconds(300);

}  // namespace

std::vector<Cue> cues(const Track& track, const std::string& moviePath, double offset) {
  if (!track.Text) return {};
  std::vector<std::string> args;
  if (track.Kind == "file") {
    args = {"-v", "error", "-i", ffmpegInput(track.Path), "-f", "webvtt", "-"};
  } else {
    args = {
        "-v", "error",  "-i", ffmpegInput(moviePath), "-map", "0:s:" + std::to_string(track.Index),
        "-f", "webvtt", "-"};
  }
  // Standard output only: ffmpeg's complaints must not become cues.
  Printed printed = runPrinted(ffmpegCmd(kConvertLimit, {}, args));
  if (!printed.success() && printed.output.empty()) return {};
  std::vector<Cue> found = parseWebVTT(printed.output);
  for (Cue& cue : found) {
    cue.Start += offset;
    cue.End += offset;
  }
  return found;
}

}  // namespace fz
