// The encoder command of a queued movie or sound file.
#pragma once

#include <string>

#include "media/burn_choice.h"
#include "media/sound_info.h"
#include "media/stream_command.h"

namespace fz {

struct MovieRequest {
  std::string path;
  int soundTrack = 0;     // the number of the sound stream to play
  BurnChoice subtitles;   // what to draw into the picture (nothing by default)
  double start = 0;       // seconds into the file
  double duration = 0;    // the file's length in seconds; 0 when unknown
  double soundShift = 0;  // seconds the sound is moved (positive: later); movies only
};

// What movieCommand finds out before building the arguments.
struct MovieSources {
  SoundInfo sound;            // from soundInfo(path)
  std::string subtitleFile;   // the subtitle file to draw (the shifted copy, when made)
  bool subtitleCopy = false;  // that file is a temporary copy
  std::string cover;          // the extracted cover picture of a sound file, a temporary file
};

// Looks at the file (its picture and cover, a shifted copy of a subtitle file to burn in)
// and builds its command.
StreamCommand movieCommand(const MovieRequest& request, const Encoding& encoding);

// The command from what is known of the file. Only the sound card's texts are written here.
StreamCommand movieArgs(const MovieRequest& request, const MovieSources& sources,
                        const Encoding& encoding);

}  // namespace fz
