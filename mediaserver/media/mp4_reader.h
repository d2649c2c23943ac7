// Reads a plain (non-fragmented) MP4 file with one H.264 and one Opus track into frames.
#pragma once

#include "mediaserver/media/frame.h"

#include <span>
#include <string>
#include <vector>

namespace fz::mediaserver {

struct Mp4Clip {
  StreamDescription description;
  std::vector<FramePtr> frames;  // in presentation order across both tracks, from 0
  int64_t durationMicros = 0;    // of the video track (the audio track when there is none)
};

// Parses the file's bytes; returns an error text (empty on success). Every length is checked
// against the buffer; a sample outside the file is an error.
std::string parseMp4Clip(std::span<const uint8_t> file, Mp4Clip& out);

std::string loadMp4Clip(const std::string& fileName, Mp4Clip& out);

}  // namespace fz::mediaserver
