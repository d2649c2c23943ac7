// What guests see: a recording of the stream, cut into small frames, each told apart by the
// colours of the test's media and of the cards. The movie is solid blue, the song's cover
// solid red; the countdown card carries the party icon at its top, the document card is
// black with green text, and the standby loop has its dark blue background.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "util/process.h"

namespace fz::test {

class StreamRecording {
 public:
  static constexpr int kWidth = 64, kHeight = 36, kRate = 4;

  // Starts ffmpeg reading the stream at `url` into `file`, four small frames a second.
  StreamRecording(const std::string& url, std::string file) : file_(std::move(file)) {
    ProcessOptions options;
    options.output = Redirect::discard;
    options.errors = Redirect::discard;
    process_ = Process::start({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", url, "-vf",
                               "fps=" + std::to_string(kRate) + ",scale=" + std::to_string(kWidth) +
                                   ":" + std::to_string(kHeight) + ":flags=area",
                               "-pix_fmt", "rgb24", "-f", "rawvideo", file_},
                              options)
                   .process;
  }

  bool running() const { return process_ != nullptr; }

  // Ends the recording and gives what each frame looks like, in order.
  std::vector<std::string> stop() {
    if (!process_) return {};
    process_->signal(SIGINT);
    process_->wait(std::chrono::seconds(10));
    process_.reset();
    return recorded();
  }

  // What each frame recorded so far looks like, in order; the recording goes on.
  std::vector<std::string> recorded() const {
    std::ifstream in(file_, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> frames;
    const size_t size = kWidth * kHeight * 3;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
      frames.push_back(looks(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
    return frames;
  }

  // Waits until `least` frames in a row from frame `from` on look like `look`.
  bool waitFor(const std::string& look, size_t from, std::chrono::milliseconds limit,
               size_t least = 2) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      std::vector<std::string> frames = recorded();
      size_t row = 0;
      for (size_t i = from; i < frames.size(); ++i)
        if ((row = frames[i] == look ? row + 1 : 0) >= least) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // "movie", "song", "standby", "countdown", "document" or "other".
  static std::string looks(const uint8_t* rgb) {
    auto pixel = [&](int x, int y) { return rgb + (y * kWidth + x) * 3; };
    int blue = 0, red = 0, green = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = pixel(x, y);
        if (p[2] > 150 && p[0] < 80 && p[1] < 80) ++blue;
        if (p[0] > 150 && p[1] < 80 && p[2] < 80) ++red;
        if (p[1] > p[0] + 40 && p[1] > p[2] + 40) ++green;
      }
    }
    const int all = kWidth * kHeight;
    if (blue > all / 2) return "movie";
    if (red > all / 50) return "song";
    const uint8_t* corner = pixel(1, kHeight - 2);
    if (corner[2] >= 20 && corner[2] > corner[0] + 8) return "standby";
    // The icon: 128 x 128 at the top centre of 1280 x 720.
    int icon = 0;
    for (int y = 2; y <= 6; ++y)
      for (int x = 30; x <= 33; ++x)
        icon += pixel(x, y)[0] + pixel(x, y)[1] + pixel(x, y)[2];
    if (icon / 20 > 60) return "countdown";
    if (green > 0 && corner[0] < 12 && corner[1] < 12 && corner[2] < 12) return "document";
    return "other";
  }

  // The runs of a sequence of looks, dropping runs shorter than `least` frames (changes
  // between two pictures blend them) and merging what is left.
  static std::vector<std::string> runs(const std::vector<std::string>& frames, size_t least) {
    std::vector<std::pair<std::string, size_t>> counted;
    for (const std::string& look : frames) {
      if (counted.empty() || counted.back().first != look)
        counted.emplace_back(look, 1);
      else
        ++counted.back().second;
    }
    std::vector<std::string> kept;
    for (const auto& [look, count] : counted)
      if (count >= least && (kept.empty() || kept.back() != look)) kept.push_back(look);
    return kept;
  }

 private:
  std::string file_;
  std::unique_ptr<Process> process_;
};

}  // namespace fz::test
