// The SDP offers browsers send to WHEP and WHIP and the answers we give (RFC 8829 / 9725):
// BUNDLE, rtcp-mux, ICE-lite, DTLS passive, H.264 packetization-mode 1 and Opus.
#pragma once

#include "mediaserver/media/frame.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fz::mediaserver::webrtc {

struct OfferCodec {
  int payloadType = -1;
  std::string name;  // as in a=rtpmap, e.g. "H264", "opus"
  uint32_t clockRate = 0;
  int channels = 1;
  std::string fmtp;
  std::vector<std::string> feedback;  // a=rtcp-fb values ("nack", "nack pli", ...)
};

struct OfferMedia {
  std::string kind;  // "video", "audio", "application", ...
  std::string protocol;
  std::vector<int> formats;  // the m= line's payload types, in order
  std::string formatText;    // the m= line's formats as written
  std::string mid;
  std::string direction = "sendrecv";
  std::vector<OfferCodec> codecs;
  bool rtcpMux = false;
  std::string iceUfrag, icePwd;
  std::string fingerprint;  // "sha-256 AB:CD:..."
  std::string setup;
  std::vector<std::string> candidates;  // a=candidate values
};

struct Offer {
  std::vector<OfferMedia> media;
  std::string iceUfrag, icePwd;  // session level, or the first media section's
  std::string fingerprint;
  std::string setup;
  std::vector<std::string> candidates;

  static constexpr size_t kMaxBytes = 64 * 1024;
  static constexpr size_t kMaxMedia = 16;
  static constexpr size_t kMaxCodecs = 128;
};

// Parses an offer; returns an error text (empty on success).
std::string parseOffer(std::string_view text, Offer& out);

// What we send or receive in a media section.
struct ChosenCodec {
  int mediaIndex = -1;  // into Offer::media
  int payloadType = -1;
  std::string name;
  uint32_t clockRate = 0;
  int channels = 1;
  std::string fmtp;  // as we answer it
  bool nack = false;
};

// The payload type for H.264 packetization-mode 1 whose profile suits a stream of the given
// profile_idc (Main: 0x4d); else the Constrained Baseline 42e01f one; else any mode-1 H.264.
std::optional<ChosenCodec> chooseH264(const Offer& offer, int mediaIndex, uint8_t profileIdc);
std::optional<ChosenCodec> chooseOpus(const Offer& offer, int mediaIndex);

struct AnswerParams {
  std::string iceUfrag, icePwd;
  std::string fingerprint;  // "sha-256 AB:..."
  std::vector<std::string> candidates;  // full a=candidate values
  std::string cname;
  bool sending = true;  // WHEP: we send (sendonly); WHIP: we receive (recvonly)
  uint32_t videoSsrc = 0, audioSsrc = 0;
  std::optional<ChosenCodec> video, audio;
};

std::string buildAnswer(const Offer& offer, const AnswerParams& params);

// Parses an application/trickle-ice-sdpfrag body: ufrag and candidate lines.
struct SdpFrag {
  std::string iceUfrag, icePwd;
  std::vector<std::string> candidates;
};
std::optional<SdpFrag> parseSdpFrag(std::string_view text);

// Reads "a=fmtp" parameter "key" from "k1=v1;k2=v2".
std::optional<std::string> fmtpParam(std::string_view fmtp, std::string_view key);

}  // namespace fz::mediaserver::webrtc
