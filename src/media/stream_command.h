// What the encoder is asked to stream: its arguments and the temporary files they name.
#pragma once

#include <string>
#include <vector>

namespace fz {

// An encoder command: the arguments after the ones the Player puts first, the temporary
// files they name (the Player removes them when the encoder ends or fails to start), and
// other files the encoder reads that are not its inputs (a subtitle file drawn by a filter).
struct StreamCommand {
  std::vector<std::string> args;
  std::vector<std::string> tempFiles;
  std::vector<std::string> readFiles;
};

// Where and how a stream is encoded: the media server's RTSP address, the video bit rate
// ("2500k") and the x264 preset ("veryfast").
struct Encoding {
  std::string rtspAddress;
  std::string bitRate;
  std::string preset;
};

// The encoding tail shared by every stream: H.264 main profile at 30 frames per second with a
// key frame every second and no B-frames, stereo Opus at 48 kHz, RTSP over TCP.
std::vector<std::string> encodingArgs(const std::string& rtspAddress, const std::string& bitRate,
                                      const std::string& preset);

inline std::vector<std::string> encodingArgs(const Encoding& encoding) {
  return encodingArgs(encoding.rtspAddress, encoding.bitRate, encoding.preset);
}

}  // namespace fz
