/*
 * Describes a media file through inspect, keeping the first video codec that is not cover art, the
 * first audio codec and the duration; playable then judges that result.
 */
#include "media/probe.h"

#include "media/inspect.h"
#include "media/tools.h"

namespace fz {

Probe probe(const std::string& path) {
  Probe result;
  if (findTool("ffmpeg").empty()) {
    result.Error = "ffmpeg not found (sudo apt install ffmpeg)";
    return result;
  }
  Inspection inspection = inspect(path);
  if (!inspection.error.empty()) {
    result.Error = inspection.error;
    return result;
  }
  for (const StreamInfo& stream : inspection.streams) {
    if (result.Video.empty() && stream.Kind == "Video" && !stream.Cover)
      result.Video = stream.Codec;
    if (result.Audio.empty() && stream.Kind == "Audio") result.Audio = stream.Codec;
  }
  result.Duration = inspection.duration;
  // A file holding only cover art, or no streams at all, ends here as an error.
  if (result.Video.empty() && result.Audio.empty()) result.Error = "nothing to play";
  return result;
}

bool playable(const std::string& path) {
  Probe found = probe(path);
  // A sound stream is enough; a file with pictures only must last a second, so a 0.5 s still image
  // fails.
  return found.Error.empty() &&
         (!found.Audio.empty() || (!found.Video.empty() && found.Duration >= 1));
}

}  // namespace fz
