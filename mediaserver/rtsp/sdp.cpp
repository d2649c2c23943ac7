/*
 * Parses session descriptions into media sections, checks the announced sections against what the
 * server accepts, and writes descriptions for readers. Sdp::parse only splits lines and records
 * each section's type, first payload type, rtpmap, fmtp and control. readAnnouncedTracks then
 * enforces the codec rules and produces the AnnouncedTracks and StreamDescription. buildSdp goes
 * the other way and turns a StreamDescription into text with one section per present track.
 */
#include "mediaserver/rtsp/sdp.h"

#include "mediaserver/core/base64.h"
#include "mediaserver/media/h264.h"

#include <fmt/format.h>

#include <charconv>

namespace fz::mediaserver {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The whole text must be a number. An empty string, a leading '+', trailing characters or an int
// overflow all yield nullopt.
std::optional<int> readInt(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "96 H264/90000" or "111 opus/48000/2"
bool readRtpmap(std::string_view value, SdpMedia& media) {
  size_t space = value.find(' ');
  if (space == std::string_view::npos) return false;
  auto payloadType = readInt(value.substr(0, space));
  if (!payloadType || *payloadType != media.payloadType) return true;  // another format's line
  std::string_view rest = value.substr(space + 1);
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) return false;
  media.encoding = std::string(rest.substr(0, slash));
  rest.remove_prefix(slash + 1);
  size_t second = rest.find('/');
  auto clock = readInt(rest.substr(0, second));
  if (!clock || *clock <= 0 || *clock > 1000000) return false;
  media.clockRate = static_cast<uint32_t>(*clock);
  if (second != std::string_view::npos) {
    auto channels = readInt(rest.substr(second + 1));
    if (!channels || *channels < 1 || *channels > 8) return false;
    media.channels = *channels;
  }
  return true;
}

}  // namespace

std::optional<Sdp> Sdp::parse(std::string_view text) {
  Sdp sdp;
  bool sawVersion = false;
  size_t at = 0;
  // Lines split on LF with an optional trailing CR removed, and blank lines are skipped. Any other
  // line that is too long or does not have the form "x=" rejects the whole description.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.size() > kMaxLine || line.size() < 2 || line[1] != '=') return std::nullopt;
    char kind = line[0];
    std::string_view value = line.substr(2);
    if (kind == 'v') {
      if (value != "0") return std::nullopt;
      sawVersion = true;
    } else if (kind == 'm') {
      if (sdp.media.size() >= kMaxMedia) return std::nullopt;
      SdpMedia media;
      // m=<media> <port> <proto> <fmt> ...
      std::vector<std::string_view> fields;
      size_t from = 0;
      while (from < value.size() && fields.size() < 4) {
        size_t space = value.find(' ', from);
        if (space == std::string_view::npos) space = value.size();
        if (space > from) fields.push_back(value.substr(from, space - from));
        from = space + 1;
      }
      if (fields.size() < 4) return std::nullopt;
      media.type = std::string(fields[0]);
      auto payloadType = readInt(fields[3]);
      if (payloadType && *payloadType >= 0 && *payloadType <= 127) media.payloadType = *payloadType;
      sdp.media.push_back(std::move(media));
    } else if (kind == 'a' && !sdp.media.empty()) {
      SdpMedia& media = sdp.media.back();
      size_t colon = value.find(':');
      std::string_view name = value.substr(0, colon);
      std::string_view attribute = colon == std::string_view::npos ? "" : value.substr(colon + 1);
      if (name == "rtpmap") {
        if (!readRtpmap(attribute, media)) return std::nullopt;
      } else if (name == "fmtp") {
        size_t space = attribute.find(' ');
        auto payloadType = readInt(attribute.substr(0, space));
        // fmtp is kept only for the section's own payload type, and a later matching line replaces
        // an earlier one.
        if (payloadType && *payloadType == media.payloadType && space != std::string_view::npos) {
          media.fmtp = std::string(attribute.substr(space + 1));
        }
      } else if (name == "control") {
        media.control = std::string(attribute);
      }
    }
  }
  if (!sawVersion) return std::nullopt;
  return sdp;
}

// Parameters are separated by ';', leading spaces are trimmed, and keys match regardless of case.
// The first match wins, and its value is returned untrimmed. Example: "a=1; B=2" with key "b"
// gives "2".
std::optional<std::string> fmtpValue(std::string_view fmtp, std::string_view key) {
  size_t at = 0;
  while (at < fmtp.size()) {
    size_t end = fmtp.find(';', at);
    if (end == std::string_view::npos) end = fmtp.size();
    std::string_view part = fmtp.substr(at, end - at);
    at = end + 1;
    while (!part.empty() && part.front() == ' ')
      part.remove_prefix(1);
    size_t equals = part.find('=');
    if (equals != std::string_view::npos && equalsIgnoringCase(part.substr(0, equals), key)) {
      return std::string(part.substr(equals + 1));
    }
  }
  return std::nullopt;
}

// Builds into a local and writes out only on success, returning an empty string then and an error
// message otherwise. Only the first H.264 video section and the first Opus section are accepted; a
// second one of either kind, or any other codec, rejects the whole session.
std::string readAnnouncedTracks(const Sdp& sdp, AnnouncedTracks& out) {
  AnnouncedTracks tracks;
  for (size_t i = 0; i < sdp.media.size(); ++i) {
    const SdpMedia& media = sdp.media[i];
    if (media.payloadType < 0) return fmt::format("track {} has no payload type", i);
    if (media.type == "video" && equalsIgnoringCase(media.encoding, "H264") &&
        media.clockRate == kVideoClockRate && tracks.videoIndex < 0) {
      tracks.videoIndex = static_cast<int>(i);
      tracks.description.hasVideo = true;
      if (auto sets = fmtpValue(media.fmtp, "sprop-parameter-sets")) {
        size_t comma = sets->find(',');
        auto sps = base64Decode(std::string_view(*sets).substr(0, comma));
        std::optional<Bytes> pps;
        if (comma != std::string::npos)
          pps = base64Decode(std::string_view(*sets).substr(comma + 1));
        // Parameter sets are stored only if both parts decode to non-empty data and the SPS
        // parses; otherwise the description keeps none.
        if (sps && pps && !sps->empty() && !pps->empty() && h264::parseSps(*sps)) {
          tracks.description.sps = *sps;
          tracks.description.pps = *pps;
        }
      }
      if (auto mode = fmtpValue(media.fmtp, "packetization-mode"); mode && *mode == "2") {
        return "H.264 interleaved packetization is not supported";
      }
    } else if (media.type == "audio" && equalsIgnoringCase(media.encoding, "opus") &&
               media.clockRate == kAudioClockRate && tracks.audioIndex < 0) {
      tracks.audioIndex = static_cast<int>(i);
      tracks.description.hasAudio = true;
      // Two channels are recorded whatever count the rtpmap gave.
      tracks.description.audioChannels = 2;
    } else {
      std::string codec = media.encoding.empty() ? fmt::format("payload type {}", media.payloadType)
                                                 : media.encoding;
      return fmt::format("unsupported {} codec {} (H.264 and Opus only)", media.type, codec);
    }
  }
  if (tracks.videoIndex < 0 && tracks.audioIndex < 0) return "the session has no tracks";
  out = std::move(tracks);
  return "";
}

std::string buildSdp(const StreamDescription& description, const std::string& pathName) {
  std::string sdp =
      "v=0\r\n"
      "o=- 0 0 IN IP4 127.0.0.1\r\n";
  sdp += fmt::format("s={}\r\n", pathName);
  sdp +=
      "c=IN IP4 0.0.0.0\r\n"
      "t=0 0\r\n";
  // Control ids follow output order, video first: with both tracks, video is trackID=0 and audio
  // is trackID=1, while an audio-only stream gets trackID=0.
  int track = 0;
  if (description.hasVideo) {
    sdp += fmt::format("m=video 0 RTP/AVP {}\r\n", kVideoPayloadType);
    sdp += fmt::format("a=rtpmap:{} H264/90000\r\n", kVideoPayloadType);
    std::string fmtp = "packetization-mode=1";
    // profile-level-id is written as the hex of SPS bytes 1 to 3, which is why at least four SPS
    // bytes are required.
    if (description.sps.size() >= 4 && !description.pps.empty()) {
      fmtp += fmt::format("; sprop-parameter-sets={},{}; profile-level-id={:02X}{:02X}{:02X}",
                          base64Encode(description.sps), base64Encode(description.pps),
                          description.sps[1], description.sps[2], description.sps[3]);
    }
    sdp += fmt::format("a=fmtp:{} {}\r\n", kVideoPayloadType, fmtp);
    sdp += fmt::format("a=control:trackID={}\r\n", track++);
  }
  if (description.hasAudio) {
    sdp += fmt::format("m=audio 0 RTP/AVP {}\r\n", kAudioPayloadType);
    sdp += fmt::format("a=rtpmap:{} opus/48000/2\r\n", kAudioPayloadType);
    sdp += fmt::format("a=fmtp:{} sprop-stereo={}\r\n", kAudioPayloadType,
                       description.audioChannels >= 2 ? 1 : 0);
    sdp += fmt::format("a=control:trackID={}\r\n", track++);
  }
  return sdp;
}

}  // namespace fz::mediaserver
