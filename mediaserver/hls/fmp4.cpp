/*
 * Serialises fragmented-MP4 boxes into byte vectors. A private BoxWriter appends big-endian fields
 * and back-patches each box's size once the box is closed. Helper functions nest the trak, mdia,
 * minf and stbl boxes of the init segment. fragment builds a moof whose trun data offsets are
 * patched once the moof's length is known, followed by one mdat holding the video samples and then
 * the audio samples.
 */
#include "mediaserver/hls/fmp4.h"

#include "mediaserver/media/h264.h"

#include <string_view>

namespace fz::mediaserver::fmp4 {
namespace {

// Appends to one growing byte vector. A box is opened with begin or beginFull, which return its
// start offset, and closed by passing that offset to end, so nested boxes must be closed innermost
// first.
class BoxWriter {
 public:
  Bytes& bytes() { return out_; }

  void u8(uint8_t v) { out_.push_back(v); }
  // Fields are big-endian: u16(0x1234) appends 0x12 then 0x34, and the wider writers split into
  // two halves the same way.
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v >> 8));
    u8(static_cast<uint8_t>(v));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v >> 16));
    u16(static_cast<uint16_t>(v));
  }
  void u64(uint64_t v) {
    u32(static_cast<uint32_t>(v >> 32));
    u32(static_cast<uint32_t>(v));
  }
  void zeros(size_t count) { out_.insert(out_.end(), count, 0); }
  void text(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
  void raw(std::span<const uint8_t> data) { out_.insert(out_.end(), data.begin(), data.end()); }

  // Writes a zero size placeholder and the four-character type; the returned offset is where end
  // later writes the real size.
  size_t begin(std::string_view type) {
    size_t start = out_.size();
    u32(0);
    text(type);
    return start;
  }
  // Full boxes add one 32-bit word with the version in the top byte and the flags in the low 24
  // bits, e.g. version 1 with flags 0 gives 0x01000000.
  size_t beginFull(std::string_view type, uint8_t version, uint32_t flags) {
    size_t start = begin(type);
    u32((uint32_t(version) << 24) | flags);
    return start;
  }
  // The size includes the header: a box opened at offset 100 and closed when the buffer holds 124
  // bytes gets size 24.
  void end(size_t start) { patch32(start, static_cast<uint32_t>(out_.size() - start)); }
  void patch32(size_t at, uint32_t v) {
    out_[at] = static_cast<uint8_t>(v >> 24);
    out_[at + 1] = static_cast<uint8_t>(v >> 16);
    out_[at + 2] = static_cast<uint8_t>(v >> 8);
    out_[at + 3] = static_cast<uint8_t>(v);
  }

 private:
  Bytes out_;
};

// Writes the nine 32-bit words of the transformation matrix that mvhd and tkhd both carry.
void matrix(BoxWriter& w) {
  const uint32_t values[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
  for (uint32_t v : values)
    w.u32(v);
}

// Sample tables with no entries, because every sample is described in the fragments' trun boxes
// instead; stsz gets two zero words.
void emptySampleTables(BoxWriter& w) {
  for (std::string_view type : {"stts", "stsc", "stco"}) {
    size_t box = w.beginFull(type, 0, 0);
    w.u32(0);
    w.end(box);
  }
  size_t stsz = w.beginFull("stsz", 0, 0);
  w.u32(0);
  w.u32(0);
  w.end(stsz);
}

// One data reference entry: a url box with flag 1 and no location string.
void dataInformation(BoxWriter& w) {
  size_t dinf = w.begin("dinf");
  size_t dref = w.beginFull("dref", 0, 0);
  w.u32(1);
  size_t url = w.beginFull("url ", 0, 1);
  w.end(url);
  w.end(dref);
  w.end(dinf);
}

// Audio tracks get the other value in the two fields after the layer. Width and height go out as
// 16.16 fixed point, so 1280 becomes 0x05000000.
void trackHeader(BoxWriter& w, uint32_t trackId, bool audio, int width, int height) {
  size_t tkhd = w.beginFull("tkhd", 0, 3);
  w.u32(0);  // creation
  w.u32(0);  // modification
  w.u32(trackId);
  w.u32(0);
  w.u32(0);  // duration
  w.zeros(8);
  w.u16(0);  // layer
  w.u16(audio ? 1 : 0);
  w.u16(audio ? 0x0100 : 0);
  w.u16(0);
  matrix(w);
  w.u32(static_cast<uint32_t>(width) << 16);
  w.u32(static_cast<uint32_t>(height) << 16);
  w.end(tkhd);
}

// The mdhd timescale sets the unit of every duration and baseTime in this track's fragments; hdlr
// carries the handler type and a NUL-terminated name.
void mediaHeader(BoxWriter& w, uint32_t timescale, std::string_view handler,
                 std::string_view name) {
  size_t mdhd = w.beginFull("mdhd", 0, 0);
  w.u32(0);
  w.u32(0);
  w.u32(timescale);
  w.u32(0);
  w.u16(0x55C4);  // "und"
  w.u16(0);
  w.end(mdhd);
  size_t hdlr = w.beginFull("hdlr", 0, 0);
  w.u32(0);
  w.text(handler);
  w.zeros(12);
  w.text(name);
  w.u8(0);
  w.end(hdlr);
}

// Width and height come from the SPS; when it cannot be parsed, the entry still declares 1280x720.
// The avc1 entry ends with an avcC box built from the stream's SPS and PPS.
void videoTrack(BoxWriter& w, const StreamDescription& d) {
  auto info = h264::parseSps(d.sps);
  int width = info ? info->width : 1280;
  int height = info ? info->height : 720;
  size_t trak = w.begin("trak");
  trackHeader(w, kVideoTrackId, false, width, height);
  size_t mdia = w.begin("mdia");
  mediaHeader(w, kVideoTimescale, "vide", "VideoHandler");
  size_t minf = w.begin("minf");
  size_t vmhd = w.beginFull("vmhd", 0, 1);
  w.zeros(8);
  w.end(vmhd);
  dataInformation(w);
  size_t stbl = w.begin("stbl");
  size_t stsd = w.beginFull("stsd", 0, 0);
  w.u32(1);
  size_t avc1 = w.begin("avc1");
  w.zeros(6);
  w.u16(1);  // data reference index
  w.zeros(16);
  w.u16(static_cast<uint16_t>(width));
  w.u16(static_cast<uint16_t>(height));
  w.u32(0x00480000);  // 72 dpi
  w.u32(0x00480000);
  w.u32(0);
  w.u16(1);     // frame count
  w.zeros(32);  // compressor name
  w.u16(0x0018);
  w.u16(0xFFFF);
  size_t avcC = w.begin("avcC");
  w.raw(h264::avcDecoderConfig(d.sps, d.pps));
  w.end(avcC);
  w.end(avc1);
  w.end(stsd);
  emptySampleTables(w);
  w.end(stbl);
  w.end(minf);
  w.end(mdia);
  w.end(trak);
}

// The channel count comes from the description. The clock rate is written into the Opus entry as
// 16.16 fixed point and into dOps as a plain 32-bit value.
void audioTrack(BoxWriter& w, const StreamDescription& d) {
  size_t trak = w.begin("trak");
  trackHeader(w, kAudioTrackId, true, 0, 0);
  size_t mdia = w.begin("mdia");
  mediaHeader(w, kAudioClockRate, "soun", "SoundHandler");
  size_t minf = w.begin("minf");
  size_t smhd = w.beginFull("smhd", 0, 0);
  w.u32(0);
  w.end(smhd);
  dataInformation(w);
  size_t stbl = w.begin("stbl");
  size_t stsd = w.beginFull("stsd", 0, 0);
  w.u32(1);
  size_t opus = w.begin("Opus");
  w.zeros(6);
  w.u16(1);
  w.zeros(8);
  w.u16(static_cast<uint16_t>(d.audioChannels));
  w.u16(16);
  w.zeros(4);
  w.u32(kAudioClockRate << 16);
  size_t dOps = w.begin("dOps");
  w.u8(0);  // version
  w.u8(static_cast<uint8_t>(d.audioChannels));
  w.u16(0);  // pre-skip: the timeline already starts at the first sample
  w.u32(kAudioClockRate);
  w.u16(0);  // output gain
  w.u8(0);   // channel mapping family
  w.end(dOps);
  w.end(opus);
  w.end(stsd);
  emptySampleTables(w);
  w.end(stbl);
  w.end(minf);
  w.end(mdia);
  w.end(trak);
}

// Sets the track id and sample description index 1 and leaves the default duration, size and flags
// at zero, because each trun states all three for every sample.
void trackExtends(BoxWriter& w, uint32_t trackId) {
  size_t trex = w.beginFull("trex", 0, 0);
  w.u32(trackId);
  w.u32(1);
  w.u32(0);
  w.u32(0);
  w.u32(0);
  w.end(trex);
}

constexpr uint32_t kKeySampleFlags = 0x02000000;
constexpr uint32_t kDeltaSampleFlags = 0x01010000;

// Writes a traf; returns where its trun's data offset goes.
size_t trackFragment(BoxWriter& w, uint32_t trackId, const TrackRun& run) {
  size_t traf = w.begin("traf");
  size_t tfhd = w.beginFull("tfhd", 0, 0x020000);  // default-base-is-moof
  w.u32(trackId);
  w.end(tfhd);
  size_t tfdt = w.beginFull("tfdt", 1, 0);
  w.u64(run.baseTime);
  w.end(tfdt);
  // The entries written below are the sample count, a data offset, and a duration, size and flags
  // for each sample.
  size_t trun = w.beginFull("trun", 0, 0x000701);
  w.u32(static_cast<uint32_t>(run.samples.size()));
  // Remembered so that fragment can fill in the offset once the moof's length is known; it stays
  // zero until then.
  size_t offsetAt = w.bytes().size();
  w.u32(0);
  for (const auto& sample : run.samples) {
    w.u32(sample.duration);
    w.u32(static_cast<uint32_t>(sample.data->size()));
    w.u32(sample.keyFrame ? kKeySampleFlags : kDeltaSampleFlags);
  }
  w.end(trun);
  w.end(traf);
  return offsetAt;
}

// Gives the total payload bytes of a run; fragment uses it for the mdat size and to find where the
// audio data begins.
size_t runBytes(const TrackRun& run) {
  size_t total = 0;
  for (const auto& sample : run.samples)
    total += sample.data->size();
  return total;
}

}  // namespace

// Writes ftyp then moov. A trak and its trex entry are written only for the media the description
// declares, so a stream without sound has no audio track.
Bytes initSegment(const StreamDescription& description) {
  BoxWriter w;
  size_t ftyp = w.begin("ftyp");
  w.text("iso5");
  w.u32(512);
  w.text("iso5");
  w.text("iso6");
  w.text("mp41");
  w.end(ftyp);
  size_t moov = w.begin("moov");
  size_t mvhd = w.beginFull("mvhd", 0, 0);
  w.u32(0);
  w.u32(0);
  w.u32(1000);
  w.u32(0);
  w.u32(0x00010000);
  w.u16(0x0100);
  w.zeros(10);
  matrix(w);
  w.zeros(24);
  // This is the next free track id, one past the highest id used here.
  w.u32(kAudioTrackId + 1);
  w.end(mvhd);
  if (description.hasVideo) videoTrack(w, description);
  if (description.hasAudio) audioTrack(w, description);
  size_t mvex = w.begin("mvex");
  if (description.hasVideo) trackExtends(w, kVideoTrackId);
  if (description.hasAudio) trackExtends(w, kAudioTrackId);
  w.end(mvex);
  w.end(moov);
  return std::move(w.bytes());
}

// The patching relies on tfhd's default-base-is-moof, which makes each trun offset count from the
// moof's first byte. For example, a 600-byte moof with 5000 bytes of video gives a video offset of
// 608 (past the 8-byte mdat header) and an audio offset of 5608.
Bytes fragment(uint32_t sequenceNumber, const TrackRun& video, const TrackRun& audio) {
  BoxWriter w;
  size_t moof = w.begin("moof");
  size_t mfhd = w.beginFull("mfhd", 0, 0);
  w.u32(sequenceNumber);
  w.end(mfhd);
  size_t videoOffsetAt = 0, audioOffsetAt = 0;
  if (!video.samples.empty()) videoOffsetAt = trackFragment(w, kVideoTrackId, video);
  if (!audio.samples.empty()) audioOffsetAt = trackFragment(w, kAudioTrackId, audio);
  w.end(moof);
  // The moof starts at offset zero, so this is the whole buffer written so far.
  size_t moofSize = w.bytes().size() - moof;
  size_t videoBytes = runBytes(video);
  size_t audioBytes = runBytes(audio);
  if (!video.samples.empty()) w.patch32(videoOffsetAt, static_cast<uint32_t>(moofSize + 8));
  if (!audio.samples.empty()) {
    w.patch32(audioOffsetAt, static_cast<uint32_t>(moofSize + 8 + videoBytes));
  }
  // The 8-byte mdat header is a size that includes itself, then the type. Video samples go before
  // audio to match the offsets patched above.
  w.u32(static_cast<uint32_t>(8 + videoBytes + audioBytes));
  w.text("mdat");
  for (const auto& sample : video.samples)
    w.raw(*sample.data);
  for (const auto& sample : audio.samples)
    w.raw(*sample.data);
  return std::move(w.bytes());
}

}  // namespace fz::mediaserver::fmp4
