// One libFuzzer entry point for every parser of fizzmoot-media that reads outside bytes.
// The first byte picks the parser; the rest is its input.
#include "mediaserver/core/config.h"
#include "mediaserver/media/h264.h"
#include "mediaserver/media/mp4_reader.h"
#include "mediaserver/media/opus.h"
#include "mediaserver/rtp/h264_depacketizer.h"
#include "mediaserver/rtsp/rtsp_message.h"
#include "mediaserver/rtsp/sdp.h"
#include "mediaserver/webrtc/rtcp.h"
#include "mediaserver/webrtc/stun.h"
#include "mediaserver/webrtc/webrtc_sdp.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using namespace fz::mediaserver;

namespace {

// Parses the bytes as a run of back-to-back RTSP requests, moving past each by its consumed count,
// and stops at the first one that is not complete (partial or rejected). The header lookup,
// parseTransport and rtspUriPath results are thrown away; they are called only so that their
// parsing runs on hostile text.
void fuzzRtspRequest(std::span<const uint8_t> data) {
  while (!data.empty()) {
    RtspParse parsed = RtspParse::parse(data);
    if (parsed.status != RtspParse::Status::complete) return;
    parsed.request.header("CSeq");
    if (auto transport = parsed.request.header("Transport")) parseTransport(*transport);
    rtspUriPath(parsed.request.uri);
    data = data.subspan(parsed.consumed);
  }
}

// The whole input is one SDP text. When readAnnouncedTracks returns an empty result, the
// description it filled in is written back out by buildSdp under the name live, so the writer also
// sees whatever the reader accepted.
void fuzzSdp(std::span<const uint8_t> data) {
  auto sdp = Sdp::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (!sdp) return;
  AnnouncedTracks tracks;
  if (readAnnouncedTracks(*sdp, tracks).empty()) buildSdp(tracks.description, "live");
}

// A run of RTP packets, each behind a 2-byte length, through the H.264 depacketizer.
void fuzzRtp(std::span<const uint8_t> data) {
  // One depacketizer and one ParameterSets live for the whole run, so fragments split across
  // packets can be joined and parameter sets from earlier frames carry over to later ones.
  H264Depacketizer depacketizer;
  ParameterSets sets;
  while (data.size() >= 2) {
    // Big-endian length: the bytes 0x01 0x02 give 258.
    size_t length = (size_t(data[0]) << 8) | data[1];
    data = data.subspan(2);
    // A length longer than what is left is clamped, so the last packet takes the remaining bytes
    // instead of being dropped.
    if (length > data.size()) length = data.size();
    if (auto packet = RtpPacket::parse(data.first(length))) {
      // Every packet payload is also handed to the Opus sample counter, whatever its payload type.
      opus::packetSamples(packet->payload);
      if (auto unit = depacketizer.push(*packet)) {
        if (auto frame = assembleVideoFrame(unit->nals, sets)) {
          h264::forEachNal(*frame->second, [](std::span<const uint8_t> nal) {
            // Only SPS units are parsed further; other NAL types are only walked by forEachNal.
            if (h264::nalType(nal[0]) == h264::kNalSps) h264::parseSps(nal);
          });
        }
      }
    }
    // The cursor moves past the clamped length, so the loop ends once fewer than two bytes remain.
    data = data.subspan(length);
  }
}

void fuzzMp4(std::span<const uint8_t> data) {
  Mp4Clip clip;
  parseMp4Clip(data, clip);
}

void fuzzConfig(std::span<const uint8_t> data) {
  ServerConfig config;
  parseConfigText(std::string(reinterpret_cast<const char*>(data.data()), data.size()), config);
}

// A STUN message as it arrives on the shared WebRTC port.
void fuzzStun(std::span<const uint8_t> data) {
  // Input that does not parse as STUN ends the case here.
  auto message = stun::parse(data);
  if (!message) return;
  // The integrity result is thrown away; the call only runs the check over the raw bytes with a
  // fixed 32-character password.
  stun::checkIntegrity(data, *message, "0123456789abcdefghijklmnopqrstuv");
  if (message->type == stun::kBindingRequest) {
    // Only binding requests build a reply, echoing the request's transaction.
    stun::Builder reply(stun::kBindingSuccess, message->transaction);
    if (message->mappedAddress) reply.addXorMappedAddress(*message->mappedAddress);
    auto bytes = reply.finish("key");
    // A reply that our own parser rejects aborts the process, so the fuzzer reports it as a crash.
    if (!stun::parse(bytes)) __builtin_trap();  // what we write must read back
  }
}

// A WHEP or WHIP offer, then the answer we would give to it.
void fuzzWebRtcOffer(std::span<const uint8_t> data) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  webrtc::Offer offer;
  // When parseOffer returns an error text, the same bytes are tried with parseSdpFrag instead, and
  // no answer is built.
  if (!webrtc::parseOffer(text, offer).empty()) {
    webrtc::parseSdpFrag(text);
    return;
  }
  webrtc::AnswerParams params;
  // Only the first video medium gets H.264 and only the first audio medium gets Opus; later media
  // of the same kind are skipped because params is already set.
  for (size_t i = 0; i < offer.media.size(); ++i) {
    if (offer.media[i].kind == "video" && !params.video)
      params.video = webrtc::chooseH264(offer, int(i), 0x4d);
    if (offer.media[i].kind == "audio" && !params.audio)
      params.audio = webrtc::chooseOpus(offer, int(i));
  }
  webrtc::buildAnswer(offer, params);
}

void fuzzRtcp(std::span<const uint8_t> data) {
  webrtc::parseRtcp(data);
}

}  // namespace

// Seeds for the driver used where libFuzzer is missing.
#define SEED(text) std::string(text, sizeof(text) - 1)

// Each seed's first byte is the selector that LLVMFuzzerTestOneInput reads, from 0 to 7. SEED
// takes sizeof minus one so that embedded zero bytes are kept, which a plain const char*
// constructor would cut off. The list is built once and reused on every call.
const std::vector<std::string>& fuzzSeeds() {
  static const std::vector<std::string> seeds = {
      SEED("\x00OPTIONS rtsp://127.0.0.1:8554/live RTSP/1.0\r\nCSeq: 1\r\n\r\n"),
      SEED("\x00SETUP rtsp://x/live/trackID=0 RTSP/1.0\r\nCSeq: 3\r\nTransport: "
           "RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n"),
      SEED("\x01v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 "
           "packetization-mode=1; "
           "sprop-parameter-sets=Z00AH6tAoAt2AiAAAAMAIAAABgHjBlQ=,aO48gA==\r\na=control:streamid="
           "0\r\n"
           "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 opus/48000/2\r\n"),
      SEED("\x02\x00\x10\x80\x60\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x7c\x85\xaa\xbb"
           "\x00\x10\x80\xe0\x00\x02\x00\x00\x00\x00\x00\x00\x00\x01\x7c\x45\xcc\xdd"),
      SEED("\x03\x00\x00\x00\x18"
           "ftypiso5\x00\x00\x02\x00iso5iso6\x00\x00\x00\x10moov\x00\x00\x00\x08trak"),
      SEED("\x04logLevel: info\npaths:\n  live:\n    alwaysAvailable: yes\n"),
      // A binding request with USERNAME, PRIORITY, USE-CANDIDATE, MESSAGE-INTEGRITY, FINGERPRINT.
      SEED("\x05\x00\x01\x00\x38\x21\x12\xa4\x42\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"
           "\x00\x06\x00\x09"
           "abcd:efgh\x00\x00\x00\x00\x24\x00\x04\x6e\x7f\x1e\xff\x00\x25\x00\x00"
           "\x00\x08\x00\x14\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
           "\x10\x11\x12\x13\x80\x28\x00\x04\xde\xad\xbe\xef"),
      SEED(
          "\x06v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0 1\r\n"
          "m=video 9 UDP/TLS/RTP/SAVPF 102 116\r\nc=IN IP4 0.0.0.0\r\na=ice-ufrag:ASWx\r\n"
          "a=ice-pwd:1xRGi1XEq2aAYTUO9g4ySUfG\r\na=fingerprint:sha-256 "
          "20:0E:40\r\na=setup:actpass\r\n"
          "a=mid:0\r\na=recvonly\r\na=rtcp-mux\r\na=rtpmap:102 H264/90000\r\na=rtcp-fb:102 nack\r\n"
          "a=fmtp:102 packetization-mode=1;profile-level-id=42e01f\r\na=rtpmap:116 H264/90000\r\n"
          "a=fmtp:116 packetization-mode=1;profile-level-id=4d001f\r\n"
          "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:1\r\na=recvonly\r\na=rtcp-mux\r\n"
          "a=rtpmap:111 opus/48000/2\r\na=candidate:1 1 udp 1 10.0.0.1 5000 typ host\r\n"),
      SEED("\x07\x80\xc9\x00\x01\x00\x00\x00\x07\x81\xcd\x00\x03\x00\x00\x00\x07\x00\x00\x00\x09"
           "\x00\x64\x00\x05\x81\xce\x00\x02\x00\x00\x00\x07\x00\x00\x00\x09"),
  };
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // An empty input has no selector byte and is skipped.
  if (size == 0) return 0;
  std::span<const uint8_t> data(bytes + 1, size - 1);
  // Any byte value picks a parser: 8 and 13 pick RTSP and STUN, as 0 and 5 do.
  switch (bytes[0] % 8) {
    case 0:
      fuzzRtspRequest(data);
      break;
    case 1:
      fuzzSdp(data);
      break;
    case 2:
      fuzzRtp(data);
      break;
    case 3:
      fuzzMp4(data);
      break;
    case 4:
      fuzzConfig(data);
      break;
    case 5:
      fuzzStun(data);
      break;
    case 6:
      fuzzWebRtcOffer(data);
      break;
    case 7:
      fuzzRtcp(data);
      break;
  }
  // Always 0: failures show up only as crashes or traps.
  return 0;
}
