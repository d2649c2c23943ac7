/*
 * Turns an inspect description into what the encoder needs: whether a real picture stream exists,
 * which picture stream is the cover, and the title and artist tags. extractCover asks ffmpeg to
 * write that cover stream as one PNG frame to a fresh temporary file.
 */
#include "media/sound_info.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>

#include "media/input_path.h"
#include "media/temp_file.h"
#include "media/tools.h"
#include "util/process.h"

namespace fz {
namespace {

constexpr auto kCoverLimit = std::chrono::seconds(30);

bool nonEmptyFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

}  // namespace

SoundInfo soundInfoOf(const Inspection& inspection) {
  SoundInfo info;
  // An unreadable file keeps the default hasPicture of true, so it is treated as a movie.
  if (!inspection.error.empty()) return info;
  info.hasPicture = false;
  int pictures = 0;
  for (const StreamInfo& stream : inspection.streams) {
    if (stream.Kind != "Video") continue;
    if (!stream.Cover) info.hasPicture = true;
    // pictures counts every video stream, cover or not, because the number is used as 0:v:N; a
    // cover after one movie stream gets 1.
    if (stream.Cover && info.coverStream < 0) info.coverStream = pictures;
    ++pictures;
  }
  info.title = inspection.title;
  info.artist = inspection.artist;
  return info;
}

SoundInfo soundInfo(const std::string& path) {
  return soundInfoOf(inspect(path));
}

std::string extractCover(const std::string& path, int stream) {
  std::string file = makeTempFile(".png");
  if (file.empty()) return {};
  Command command = ffmpegCmd(kCoverLimit, {file},
                              {"-v", "error", "-y", "-i", ffmpegInput(path), "-map",
                               "0:v:" + std::to_string(stream), "-frames:v", "1", file});
  Collected run = runCollected(command.argv, command.timeLimit);
  if (run.error.empty() && run.status.success() && nonEmptyFile(file)) return file;
  // The temporary file exists even when ffmpeg wrote nothing, so it is removed before returning
  // empty.
  std::remove(file.c_str());
  return {};
}

}  // namespace fz
