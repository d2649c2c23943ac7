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

using namespace fz::mediaserver;

namespace {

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

void fuzzSdp(std::span<const uint8_t> data) {
  auto sdp = Sdp::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (!sdp) return;
  AnnouncedTracks tracks;
  if (readAnnouncedTracks(*sdp, tracks).empty()) buildSdp(tracks.description, "live");
}

// A run of RTP packets, each behind a 2-byte length, through the H.264 depacketizer.
void fuzzRtp(std::span<const uint8_t> data) {
  H264Depacketizer depacketizer;
  ParameterSets sets;
  while (data.size() >= 2) {
    size_t length = (size_t(data[0]) << 8) | data[1];
    data = data.subspan(2);
    if (length > data.size()) length = data.size();
    if (auto packet = RtpPacket::parse(data.first(length))) {
      opus::packetSamples(packet->payload);
      if (auto unit = depacketizer.push(*packet)) {
        if (auto frame = assembleVideoFrame(unit->nals, sets)) {
          h264::forEachNal(*frame->second, [](std::span<const uint8_t> nal) {
            if (h264::nalType(nal[0]) == h264::kNalSps) h264::parseSps(nal);
          });
        }
      }
    }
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
  auto message = stun::parse(data);
  if (!message) return;
  stun::checkIntegrity(data, *message, "0123456789abcdefghijklmnopqrstuv");
  if (message->type == stun::kBindingRequest) {
    stun::Builder reply(stun::kBindingSuccess, message->transaction);
    if (message->mappedAddress) reply.addXorMappedAddress(*message->mappedAddress);
    auto bytes = reply.finish("key");
    if (!stun::parse(bytes)) __builtin_trap();  // what we write must read back
  }
}

// A WHEP or WHIP offer, then the answer we would give to it.
void fuzzWebRtcOffer(std::span<const uint8_t> data) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  webrtc::Offer offer;
  if (!webrtc::parseOffer(text, offer).empty()) {
    webrtc::parseSdpFrag(text);
    return;
  }
  webrtc::AnswerParams params;
  for (size_t i = 0; i < offer.media.size(); ++i) {
    if (offer.media[i].kind == "video" && !params.video) params.video = webrtc::chooseH264(offer, int(i), 0x4d);
    if (offer.media[i].kind == "audio" && !params.audio) params.audio = webrtc::chooseOpus(offer, int(i));
  }
  webrtc::buildAnswer(offer, params);
}

void fuzzRtcp(std::span<const uint8_t> data) {
  webrtc::parseRtcp(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> data(bytes + 1, size - 1);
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
  return 0;
}
