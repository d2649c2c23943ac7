// The sound streams of a file, and the one to play.
#include "media/inspect.h"
#include "media/languages.h"
#include "media/tracks.h"

namespace fz {

// Index counts audio streams only, in the order inspect lists them, so the first audio stream is 0
// even after a video stream. A failed inspection lists no streams and gives no tracks.
std::vector<AudioTrack> audioTracks(const std::string& path) {
  std::vector<AudioTrack> tracks;
  for (const StreamInfo& stream : inspect(path).streams) {
    if (stream.Kind != "Audio") continue;
    AudioTrack track;
    track.Index = static_cast<int>(tracks.size());
    track.Lang = stream.Lang;
    track.Default = stream.Default;
    tracks.push_back(std::move(track));
  }
  return tracks;
}

// Prefers the first track whose language matches, then the first marked default, then the first
// track. Only an empty list gives nothing.
std::optional<AudioTrack> pickAudio(const std::vector<AudioTrack>& tracks,
                                    const std::string& language) {
  if (tracks.empty()) return std::nullopt;
  for (const AudioTrack& track : tracks) {
    if (sameLanguage(track.Lang, language)) return track;
  }
  for (const AudioTrack& track : tracks) {
    if (track.Default) return track;
  }
  return tracks.front();
}

}  // namespace fz
