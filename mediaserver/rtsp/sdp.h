// Session descriptions (RFC 8866) as publishers announce them and readers receive them.
#pragma once

#include "mediaserver/media/frame.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fz::mediaserver {

struct SdpMedia {
  std::string type;  // "video", "audio", ...
  int payloadType = -1;
  std::string encoding;  // as written in a=rtpmap ("H264", "opus")
  uint32_t clockRate = 0;
  int channels = 1;
  std::string fmtp;     // parameters after the payload type
  std::string control;  // a=control value
};

struct Sdp {
  std::vector<SdpMedia> media;

  static constexpr size_t kMaxMedia = 16;
  static constexpr size_t kMaxLine = 4096;

  // Parses the lines that matter; nothing when the text is not a session description.
  static std::optional<Sdp> parse(std::string_view text);
};

// The value of a key in an fmtp parameter list ("packetization-mode=1; sprop-...=...").
std::optional<std::string> fmtpValue(std::string_view fmtp, std::string_view key);

// What we can take from an announced session: an H.264 track and an Opus track. Any other
// codec makes the announcement unacceptable (the error names it).
struct AnnouncedTracks {
  int videoIndex = -1;  // index into Sdp::media
  int audioIndex = -1;
  StreamDescription description;
};
std::string readAnnouncedTracks(const Sdp& sdp, AnnouncedTracks& out);

// The description a reader gets from DESCRIBE: video as track 0, audio as the next.
constexpr uint8_t kVideoPayloadType = 96;
constexpr uint8_t kAudioPayloadType = 111;
std::string buildSdp(const StreamDescription& description, const std::string& pathName);

}  // namespace fz::mediaserver
