// The cues of a text subtitle track, converted to WebVTT by ffmpeg.
#include <chrono>
#include <thread>

#include "media/cue.h"
#include "media/input_path.h"
#include "media/tools.h"
#include "util/process.h"

namespace fz {
namespace {

constexpr auto kConvertLimit = std::chrono::seconds(300);

struct Printed {
  std::string output;  // standard output only: ffmpeg's complaints must not become cues
  bool success = false;
};

// Runs the command with its standard output read to the end while a second thread waits
// for it, so that the time limit also ends a program that stops printing.
Printed runForOutput(const Command& command) {
  ProcessOptions options;
  options.output = Redirect::pipe;
  options.errors = Redirect::discard;
  options.ownGroup = true;
  Started started = Process::start(command.argv, options);
  if (!started.process) return {};
  Process& process = *started.process;
  ExitStatus status;
  std::thread waiter([&] { status = process.wait(command.timeLimit); });
  Printed printed;
  printed.output = process.readAll(Pipe::output);
  waiter.join();
  printed.success = status.success();
  return printed;
}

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
  Printed printed = runForOutput(ffmpegCmd(kConvertLimit, {}, args));
  if (!printed.success && printed.output.empty()) return {};
  std::vector<Cue> found = parseWebVTT(printed.output);
  for (Cue& cue : found) {
    cue.Start += offset;
    cue.End += offset;
  }
  return found;
}

}  // namespace fz
