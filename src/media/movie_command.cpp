/*
 * Builds the ffmpeg arguments that stream a queued file as 1280x720 video. movieCommand gathers
 * facts first: resolved input paths, a time-shifted copy of any subtitle file, the sound probe
 * and, for files without a picture, an extracted cover. movieArgs then turns the request and those
 * sources into arguments, scaling and padding a picture with subtitles drawn in, or drawing a
 * sound card over black or the cover. Files the command creates go into tempFiles for deletion
 * after the run.
 */
#include "media/movie_command.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "media/audio_card.h"
#include "media/filter_text.h"
#include "media/input_path.h"
#include "media/kinds.h"
#include "media/offset_srt.h"

namespace fz {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

bool fileExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ',';
    out += parts[i];
  }
  return out;
}

// The subtitles filter, between time stamps moved up to the film's own time by `shift`
// seconds: seeking with -ss restarts them at 0.
std::vector<std::string> aroundShift(const std::string& filter, double shift) {
  if (shift == 0) return {filter};
  // With a shift of 90 the filter sees stamps from 90.000 on, and the final setpts brings the
  // output back to starting at 0.
  return {fmt::format("setpts=PTS+{:.3f}/TB", shift), filter, "setpts=PTS-STARTPTS"};
}

std::vector<std::string> subtitleFilters(const MovieRequest& request, const MovieSources& sources) {
  const BurnChoice& burn = request.subtitles;
  if (!sources.subtitleFile.empty()) {
    // A file's offset is in the shifted copy.
    return aroundShift(fmt::format("subtitles='{}'", filterPath(sources.subtitleFile)),
                       request.start);
  }
  if (burn.textStream >= 0) {
    // Passing start minus offset makes a positive offset show cues later: start 90 and offset 2
    // shift by 88, so a cue stamped 88 s in the stream appears at film time 90.
    return aroundShift(
        fmt::format("subtitles='{}':si={}", filterPath(request.path), burn.textStream),
        request.start - burn.offset);
  }
  return {};
}

void append(std::vector<std::string>& args, std::initializer_list<std::string> more) {
  args.insert(args.end(), more);
}

}  // namespace

StreamCommand movieArgs(const MovieRequest& request, const MovieSources& sources,
                        const Encoding& encoding) {
  StreamCommand command;
  std::vector<std::string>& args = command.args;
  append(args, {"-fflags", "+genpts+igndts"});
  // Placed before -i, -ss seeks the input; -re then reads it at its own pace, as a live stream
  // needs.
  if (request.start > 0) append(args, {"-ss", fmt::format("{:.3f}", request.start)});
  append(args, {"-re", "-i", request.path});

  // A shifted copy belongs to this command and is deleted with the other temporary files; a
  // subtitle file used as it stands is only listed as read.
  if (sources.subtitleCopy && !sources.subtitleFile.empty())
    command.tempFiles.push_back(sources.subtitleFile);
  else if (!sources.subtitleFile.empty())
    command.readFiles.push_back(sources.subtitleFile);
  std::vector<std::string> filters = subtitleFilters(request, sources);
  std::string sound = "0:a:" + std::to_string(request.soundTrack);

  // The subtitle filters come first in the chain, so cues are drawn at the source size before the
  // scale and pad.
  if (sources.sound.hasPicture) {
    filters.push_back(fmt::format(
        "scale={}:{}:force_original_aspect_ratio=decrease:force_divisible_by=2,pad={}:{}:(ow-iw)/"
        "2:(oh-ih)/2,setsar=1",
        kWidth, kHeight, kWidth, kHeight));
    // A picture subtitle stream is a second input to the overlay, so in that case the whole chain
    // moves into a labelled graph over the first video stream.
    if (request.subtitles.pictureStream < 0) {
      append(args, {"-map", "0:v:0", "-map", sound, "-vf", join(filters)});
    } else {
      append(args, {"-filter_complex",
                    fmt::format("[0:v:0][0:s:{}]overlay,{}[v]", request.subtitles.pictureStream,
                                join(filters)),
                    "-map", "[v]", "-map", sound});
    }
    std::string shift = soundShift(request.soundShift);
    if (!shift.empty()) append(args, {"-af", shift});
  } else {
    // Input 1 is an endless black 1280x720 source at 30 fps, and the cover, when there is one, is
    // input 2 looped at the same rate; -shortest lets the sound end the output.
    append(args, {"-f", "lavfi", "-i", fmt::format("color=c=black:s={}x{}:r=30", kWidth, kHeight)});
    int coverInput = -1;
    if (!sources.cover.empty()) {
      command.tempFiles.push_back(sources.cover);
      append(args, {"-loop", "1", "-framerate", "30", "-i", sources.cover});
      coverInput = 2;
    }
    AudioCardGraph card = audioCard(sources.sound.title, sources.sound.artist, stem(request.path),
                                    coverInput, sound, "");
    command.tempFiles.insert(command.tempFiles.end(), card.tempFiles.begin(), card.tempFiles.end());
    std::string graph = card.filter;
    if (!filters.empty()) graph += "," + join(filters);
    append(args, {"-filter_complex", graph + "[v]", "-map", "[v]", "-map", "[a]", "-shortest"});
    // -t is set only when the length is known and exceeds the start: duration 240 and start 60
    // give -t 180.000, while duration 0 adds nothing.
    if (request.start < request.duration)
      append(args, {"-t", fmt::format("{:.3f}", request.duration - request.start)});
  }

  // Encoding options go last, after every input, filter and mapping.
  std::vector<std::string> tail = encodingArgs(encoding);
  args.insert(args.end(), tail.begin(), tail.end());
  return command;
}

StreamCommand movieCommand(const MovieRequest& asked, const Encoding& encoding) {
  MovieRequest request = asked;
  request.path = ffmpegInput(asked.path);
  request.subtitles.subtitleFile = ffmpegInput(asked.subtitles.subtitleFile);
  MovieSources sources;
  const std::string& file = request.subtitles.subtitleFile;
  if (fileExists(file)) {
    ShiftedCopy copy = offsetSRT(file, request.subtitles.offset);
    sources.subtitleCopy = !copy.path.empty();
    sources.subtitleFile = sources.subtitleCopy ? copy.path : file;
  }
  sources.sound = soundInfo(request.path);
  if (!sources.sound.hasPicture && sources.sound.coverStream >= 0)
    sources.cover = extractCover(request.path, sources.sound.coverStream);
  return movieArgs(request, sources, encoding);
}

}  // namespace fz
