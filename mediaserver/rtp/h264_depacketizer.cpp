/*
 * Rebuilds RTP payloads into access units grouped by RTP timestamp, and also does the reverse for
 * sending. push() adds NAL units to unit_ through addNal, which enforces the count and byte
 * limits. Any loss or malformed packet calls breakUnit, which marks the whole unit so that
 * finish() counts it in dropped_ instead of returning it. FU-A pieces collect in fragment_ until
 * the end bit. finish() resets all per-unit state so the next timestamp starts clean, and
 * assembleVideoFrame turns a finished unit into AVCC frame data.
 */
#include "mediaserver/rtp/h264_depacketizer.h"

#include "mediaserver/media/h264.h"

namespace fz::mediaserver {

void H264Depacketizer::breakUnit() {
  // The unit keeps taking packets until finish() but will only be counted there; a partly
  // collected fragment is thrown away at once.
  broken_ = true;
  inFragment_ = false;
  fragment_.clear();
}

void H264Depacketizer::addNal(std::span<const uint8_t> nal) {
  if (nal.empty() || broken_) return;
  // Hitting either limit breaks the whole unit rather than cutting it short, so a partial frame is
  // never handed on.
  if (unit_.nals.size() >= kMaxNalsPerUnit || unitBytes_ + nal.size() > kMaxAccessUnitBytes) {
    breakUnit();
    return;
  }
  unitBytes_ += nal.size();
  unit_.nals.emplace_back(nal.begin(), nal.end());
}

std::optional<H264AccessUnit> H264Depacketizer::finish() {
  std::optional<H264AccessUnit> done;
  if (haveUnit_) {
    if (broken_ || unit_.nals.empty()) {
      ++dropped_;
    } else {
      done = std::move(unit_);
    }
  }
  unit_ = {};
  unitBytes_ = 0;
  haveUnit_ = false;
  broken_ = false;
  inFragment_ = false;
  fragment_.clear();
  return done;
}

std::optional<H264AccessUnit> H264Depacketizer::push(const RtpPacket& packet) {
  std::optional<H264AccessUnit> done;
  // A new timestamp means the previous unit never got its marker packet, so that unit is flushed
  // before this packet opens the next one.
  if (haveUnit_ && packet.timestamp != unit_.timestamp) done = finish();
  // When the timestamp just changed, the old unit was already flushed above and haveUnit_ is
  // false, so a gap in front of a new unit does not break it.
  if (haveSequence_ && packet.sequenceNumber != nextSequence_) {
    if (haveUnit_) breakUnit();
  }
  haveSequence_ = true;
  // The cast makes the expected number wrap: after 65535 the next one is 0.
  nextSequence_ = static_cast<uint16_t>(packet.sequenceNumber + 1);
  if (!haveUnit_) {
    haveUnit_ = true;
    unit_.timestamp = packet.timestamp;
  }

  auto payload = packet.payload;
  if (payload.empty()) {
    breakUnit();
  } else {
    uint8_t type = h264::nalType(payload[0]);
    if (type >= 1 && type <= 23) {
      if (inFragment_) breakUnit();
      addNal(payload);
    } else if (type == h264::kNalStapA) {
      // After the one-byte STAP-A header, each NAL is a 2-byte big-endian size followed by that
      // many bytes; a zero size or one running past the payload breaks the unit.
      size_t at = 1;
      while (at < payload.size()) {
        if (payload.size() - at < 2) {
          breakUnit();
          break;
        }
        size_t size = (size_t(payload[at]) << 8) | payload[at + 1];
        at += 2;
        if (size == 0 || size > payload.size() - at) {
          breakUnit();
          break;
        }
        addNal(payload.subspan(at, size));
        at += size;
      }
    } else if (type == h264::kNalFuA) {
      if (payload.size() < 3) {
        breakUnit();
      } else {
        bool start = payload[1] & 0x80;
        bool end = payload[1] & 0x40;
        if (start) {
          if (inFragment_) breakUnit();
          fragment_.clear();
          // Rebuilds the original NAL header from the F and NRI bits of the FU indicator and the
          // type in the FU header's low five bits.
          fragment_.push_back(static_cast<uint8_t>((payload[0] & 0xE0) | (payload[1] & 0x1F)));
          // When the start fragment broke the unit (an earlier fragment never ended), collecting
          // stays off, and the later fragments of this NAL fall into the branch below.
          inFragment_ = !broken_;
        }
        if (inFragment_) {
          if (fragment_.size() + payload.size() > kMaxAccessUnitBytes) {
            breakUnit();
          } else {
            // Skips the FU indicator and FU header, leaving only NAL body bytes.
            fragment_.insert(fragment_.end(), payload.begin() + 2, payload.end());
            if (end) {
              inFragment_ = false;
              addNal(fragment_);
              fragment_.clear();
            }
          }
        } else if (!start) {
          breakUnit();  // a middle or end fragment without its start
        }
      }
    } else {
      breakUnit();  // STAP-B, MTAP, FU-B and reserved types are not sent by our publishers
    }
  }

  if (packet.marker) {
    auto finished = finish();
    if (finished) {
      // Two units in one call only happens when a unit ended without a marker; keep the newer.
      if (done) ++dropped_;
      done = std::move(finished);
    }
  }
  return done;
}

std::vector<Bytes> packetizeH264(std::span<const uint8_t> avcc, size_t maxPayload) {
  std::vector<Bytes> payloads;
  h264::forEachNal(avcc, [&](std::span<const uint8_t> nal) {
    if (nal.size() <= maxPayload) {
      payloads.emplace_back(nal.begin(), nal.end());
      return;
    }
    // Large NALs drop their own header byte and send its type in every FU header. Example: a
    // 3000-byte NAL with maxPayload 1200 gives chunk 1198 and fragments of 1198, 1198 and 603
    // bytes; the first has the start bit 0x80 and the last the end bit 0x40.
    uint8_t indicator = static_cast<uint8_t>((nal[0] & 0xE0) | h264::kNalFuA);
    uint8_t type = h264::nalType(nal[0]);
    size_t chunk = maxPayload - 2;
    for (size_t at = 1; at < nal.size(); at += chunk) {
      size_t size = std::min(chunk, nal.size() - at);
      Bytes payload;
      payload.reserve(size + 2);
      payload.push_back(indicator);
      uint8_t header = type;
      if (at == 1) header |= 0x80;
      if (at + size == nal.size()) header |= 0x40;
      payload.push_back(header);
      payload.insert(payload.end(), nal.begin() + at, nal.begin() + at + size);
      payloads.push_back(std::move(payload));
    }
  });
  return payloads;
}

std::optional<std::pair<bool, SharedBytes>> assembleVideoFrame(const std::vector<Bytes>& nals,
                                                               ParameterSets& sets) {
  bool idr = false;
  for (const auto& nal : nals) {
    uint8_t type = h264::nalType(nal[0]);
    if (type == h264::kNalSps) sets.sps = nal;
    if (type == h264::kNalPps) sets.pps = nal;
    if (type == h264::kNalIdr) idr = true;
  }
  // sets outlives each call, so SPS and PPS seen in an earlier unit, or seeded by the caller,
  // still make a later IDR a key frame.
  bool key = idr && !sets.sps.empty() && !sets.pps.empty();
  auto data = std::make_shared<Bytes>();
  if (key) {
    h264::appendNal(*data, sets.sps);
    h264::appendNal(*data, sets.pps);
  }
  bool hasSlice = false;
  for (const auto& nal : nals) {
    uint8_t type = h264::nalType(nal[0]);
    // Parameter sets from the unit itself are skipped here because a key frame already has them in
    // front; only slices and other NALs are appended in order.
    if (type == h264::kNalAud || type == h264::kNalSps || type == h264::kNalPps) continue;
    if (type >= 1 && type <= 5) hasSlice = true;
    h264::appendNal(*data, nal);
  }
  // A unit with no slice of type 1 to 5, for example one holding only parameter sets, yields
  // nothing, although any SPS and PPS it carried were still stored in sets.
  if (!hasSlice) return std::nullopt;
  return std::make_pair(key, SharedBytes(std::move(data)));
}

}  // namespace fz::mediaserver
