/*
 * Turns the bytes of a non-fragmented MP4 file into one time-sorted list of frames and a stream
 * description. parseMp4Clip walks the trak boxes inside moov. For each track, readTrack reads the
 * timescale and handler, and readSampleEntry reads the codec setup: SPS/PPS from avcC, or the
 * channel count from dOps. readSampleTables builds each sample's file offset, size, decode time
 * and sync flag from stsz, stts, stss, stsc and stco/co64. parseMp4Clip then copies the samples
 * out of the file, rescales their times, trims to the clip duration and sorts. Every failure is
 * returned as a text, and an empty text means success.
 */
#include "mediaserver/media/mp4_reader.h"

#include "mediaserver/media/h264.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <optional>

namespace fz::mediaserver {
namespace {

// Upper bound on the file loadMp4Clip reads into memory, checked before the buffer is allocated.
constexpr size_t kMaxClipBytes = 512 * 1024 * 1024;
// Caps the stsz sample count, which bounds the samples vector and keeps count * 4 small in the
// size checks.
constexpr size_t kMaxSamples = 4 * 1024 * 1024;

// Packs a four-character box name into the big-endian integer that be32 reads from a box header,
// e.g. "moov" becomes 0x6D6F6F76.
constexpr uint32_t fourcc(const char (&name)[5]) {
  return (uint32_t(uint8_t(name[0])) << 24) | (uint32_t(uint8_t(name[1])) << 16) |
         (uint32_t(uint8_t(name[2])) << 8) | uint32_t(uint8_t(name[3]));
}

// The caller must already have checked that four bytes exist at the given position.
uint32_t be32(std::span<const uint8_t> d, size_t at) {
  return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) |
         d[at + 3];
}
uint64_t be64(std::span<const uint8_t> d, size_t at) {
  return (uint64_t(be32(d, at)) << 32) | be32(d, at + 4);
}

// Finds the first child box of the given type in a run of boxes.
std::optional<std::span<const uint8_t>> findBox(std::span<const uint8_t> boxes, uint32_t type) {
  size_t at = 0;
  while (boxes.size() - at >= 8) {
    // A box's size includes its header. A size of 1 means a 64-bit size follows the type (16-byte
    // header), and 0 means the box runs to the end of the buffer; the returned payload excludes
    // the header.
    uint64_t size = be32(boxes, at);
    uint32_t boxType = be32(boxes, at + 4);
    size_t header = 8;
    if (size == 1) {
      if (boxes.size() - at < 16) return std::nullopt;
      size = be64(boxes, at + 8);
      header = 16;
    } else if (size == 0) {
      size = boxes.size() - at;
    }
    // Rejecting size < header keeps the walk advancing, and the upper bound keeps subspan inside
    // the buffer; one malformed box ends the search with no result.
    if (size < header || size > boxes.size() - at) return std::nullopt;
    if (boxType == type) return boxes.subspan(at + header, size - header);
    at += size;
  }
  return std::nullopt;
}

// Each step searches inside the payload of the box found by the step before, e.g. {mdia, minf,
// stbl} finds stbl inside the first minf inside the first mdia; any missing level gives nullopt.
std::optional<std::span<const uint8_t>> findPath(std::span<const uint8_t> boxes,
                                                 std::initializer_list<uint32_t> types) {
  std::optional<std::span<const uint8_t>> current = boxes;
  for (uint32_t type : types) {
    current = findBox(*current, type);
    if (!current) return std::nullopt;
  }
  return current;
}

// dts is in the track's timescale ticks; sync defaults to true because without an stss box every
// sample counts as sync.
struct Sample {
  uint64_t offset = 0;
  uint32_t size = 0;
  int64_t dts = 0;
  bool sync = true;
};

struct Track {
  uint32_t handler = 0;
  uint32_t timescale = 0;
  uint32_t codec = 0;
  Bytes sps, pps;
  int channels = 2;
  std::vector<Sample> samples;
  int64_t durationTicks = 0;
};

// Full boxes start with version and flags; tables follow with an entry count.
std::string readSampleTables(std::span<const uint8_t> stbl, Track& track) {
  auto stts = findBox(stbl, fourcc("stts"));
  auto stsz = findBox(stbl, fourcc("stsz"));
  auto stsc = findBox(stbl, fourcc("stsc"));
  auto stco = findBox(stbl, fourcc("stco"));
  auto co64 = findBox(stbl, fourcc("co64"));
  // stss is optional; one chunk offset table is required, and stco is used when both stco and co64
  // exist.
  if (!stts || !stsz || !stsc || (!stco && !co64)) return "a track lacks its sample tables";

  if (stsz->size() < 12) return "a broken stsz box";
  // stsz payload: 4 bytes of version/flags, a size shared by every sample when nonzero, the count,
  // then per-sample sizes only when that shared size is 0.
  uint32_t fixedSize = be32(*stsz, 4);
  uint32_t count = be32(*stsz, 8);
  if (count > kMaxSamples) return "too many samples";
  if (fixedSize == 0 && stsz->size() < 12 + size_t(count) * 4) return "a broken stsz box";
  track.samples.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    track.samples[i].size = fixedSize ? fixedSize : be32(*stsz, 12 + size_t(i) * 4);
  }

  if (stts->size() < 8) return "a broken stts box";
  uint32_t entries = be32(*stts, 4);
  if (stts->size() < 8 + size_t(entries) * 8) return "a broken stts box";
  size_t index = 0;
  int64_t dts = 0;
  // stts is run-length coded as (count, delta) pairs: {3, 1000}, {2, 500} gives times 0, 1000,
  // 2000, 3000, 3500 and a final dts of 4000, the track length.
  for (uint32_t e = 0; e < entries; ++e) {
    uint32_t run = be32(*stts, 8 + size_t(e) * 8);
    uint32_t delta = be32(*stts, 12 + size_t(e) * 8);
    for (uint32_t i = 0; i < run && index < count; ++i) {
      track.samples[index++].dts = dts;
      dts += delta;
    }
  }
  if (index != count) return "the stts box does not cover every sample";
  track.durationTicks = dts;

  if (auto stss = findBox(stbl, fourcc("stss"))) {
    if (stss->size() < 8) return "a broken stss box";
    uint32_t syncCount = be32(*stss, 4);
    if (stss->size() < 8 + size_t(syncCount) * 4) return "a broken stss box";
    // With stss only the listed samples are sync; its numbers are 1-based and any outside 1..count
    // are skipped.
    for (auto& sample : track.samples)
      sample.sync = false;
    for (uint32_t i = 0; i < syncCount; ++i) {
      uint32_t number = be32(*stss, 8 + size_t(i) * 4);
      if (number >= 1 && number <= count) track.samples[number - 1].sync = true;
    }
  }

  std::vector<uint64_t> chunkOffsets;
  if (stco) {
    if (stco->size() < 8) return "a broken stco box";
    uint32_t chunks = be32(*stco, 4);
    if (stco->size() < 8 + size_t(chunks) * 4) return "a broken stco box";
    for (uint32_t i = 0; i < chunks; ++i)
      chunkOffsets.push_back(be32(*stco, 8 + size_t(i) * 4));
  } else {
    if (co64->size() < 8) return "a broken co64 box";
    uint32_t chunks = be32(*co64, 4);
    if (co64->size() < 8 + size_t(chunks) * 8) return "a broken co64 box";
    for (uint32_t i = 0; i < chunks; ++i)
      chunkOffsets.push_back(be64(*co64, 8 + size_t(i) * 8));
  }

  if (stsc->size() < 8) return "a broken stsc box";
  // stsc entries are 12 bytes: first chunk (1-based), samples per chunk, and a description index
  // unused here. Each entry runs to the chunk before the next entry's first, and the last entry
  // runs to the final chunk; e.g. 4 chunks with {1, 3}, {3, 2} give 3+3+2+2 = 10 samples.
  uint32_t runs = be32(*stsc, 4);
  if (stsc->size() < 8 + size_t(runs) * 12) return "a broken stsc box";
  size_t sample = 0;
  for (uint32_t r = 0; r < runs; ++r) {
    uint32_t firstChunk = be32(*stsc, 8 + size_t(r) * 12);
    uint32_t perChunk = be32(*stsc, 12 + size_t(r) * 12);
    uint32_t lastChunk = r + 1 < runs ? be32(*stsc, 8 + size_t(r + 1) * 12) - 1
                                      : static_cast<uint32_t>(chunkOffsets.size());
    // A zero first chunk or a range past the chunk table would index chunkOffsets out of bounds.
    if (firstChunk == 0 || lastChunk > chunkOffsets.size()) return "a broken stsc box";
    for (uint32_t chunk = firstChunk; chunk <= lastChunk; ++chunk) {
      uint64_t offset = chunkOffsets[chunk - 1];
      // Samples in a chunk lie back to back, so each offset is the chunk's offset plus the sizes
      // of the samples before it in that chunk.
      for (uint32_t i = 0; i < perChunk && sample < count; ++i) {
        track.samples[sample].offset = offset;
        offset += track.samples[sample].size;
        ++sample;
      }
    }
  }
  if (sample != count) return "the stsc box does not cover every sample";
  return "";
}

std::string readSampleEntry(std::span<const uint8_t> stsd, Track& track) {
  // stsd: version/flags, entry count, then the first sample entry box.
  if (stsd.size() < 16) return "a broken stsd box";
  // Only the first sample entry is read; body is its payload without the 8-byte header.
  auto entries = stsd.subspan(8);
  uint32_t size = be32(entries, 0);
  if (size < 8 || size > entries.size()) return "a broken stsd box";
  track.codec = be32(entries, 4);
  auto body = entries.subspan(8, size - 8);
  if (track.codec == fourcc("avc1") || track.codec == fourcc("avc3")) {
    // A visual sample entry has 78 bytes of fixed fields before its child boxes, which is where
    // avcC is searched.
    if (body.size() < 78) return "a broken avc1 box";
    auto avcC = findBox(body.subspan(78), fourcc("avcC"));
    if (!avcC || !h264::readAvcDecoderConfig(*avcC, track.sps, track.pps)) {
      return "the H.264 track has no usable avcC box";
    }
  } else if (track.codec == fourcc("Opus")) {
    // An audio sample entry has 28 fixed bytes before its children; dOps byte 1 is the output
    // channel count.
    if (body.size() < 28) return "a broken Opus box";
    auto dOps = findBox(body.subspan(28), fourcc("dOps"));
    if (!dOps || dOps->size() < 2) return "the Opus track has no dOps box";
    track.channels = (*dOps)[1];
  } else {
    return fmt::format("a track's codec is neither H.264 nor Opus");
  }
  return "";
}

std::string readTrack(std::span<const uint8_t> trak, Track& track) {
  auto mdhd = findPath(trak, {fourcc("mdia"), fourcc("mdhd")});
  auto hdlr = findPath(trak, {fourcc("mdia"), fourcc("hdlr")});
  auto stbl = findPath(trak, {fourcc("mdia"), fourcc("minf"), fourcc("stbl")});
  if (!mdhd || !hdlr || !stbl) return "a track lacks mdhd, hdlr or stbl";
  if (hdlr->size() < 12) return "a broken hdlr box";
  // hdlr payload: version/flags, a 4-byte field, then the handler type.
  track.handler = be32(*hdlr, 8);
  if (mdhd->empty()) return "a broken mdhd box";
  // mdhd version 1 uses 64-bit creation and modification times, which moves the timescale from
  // offset 12 to 20.
  if ((*mdhd)[0] == 1) {
    if (mdhd->size() < 24) return "a broken mdhd box";
    track.timescale = be32(*mdhd, 20);
  } else {
    if (mdhd->size() < 16) return "a broken mdhd box";
    track.timescale = be32(*mdhd, 12);
  }
  // A zero timescale would make rescale divide by zero.
  if (track.timescale == 0) return "a track has no timescale";
  // Tracks other than video or sound pass without sample data, and parseMp4Clip keeps none of
  // them.
  if (track.handler != fourcc("vide") && track.handler != fourcc("soun")) return "";
  auto stsd = findBox(*stbl, fourcc("stsd"));
  if (!stsd) return "a track lacks its stsd box";
  if (auto error = readSampleEntry(*stsd, track); !error.empty()) return error;
  return readSampleTables(*stbl, track);
}

// The 128-bit product keeps value * to from overflowing, and division truncates, e.g. 3003 ticks
// at 30000/s to 90000/s gives 9009. from must be nonzero.
int64_t rescale(int64_t value, int64_t from, int64_t to) {
  return static_cast<int64_t>((static_cast<__int128>(value) * to) / from);
}

}  // namespace

std::string parseMp4Clip(std::span<const uint8_t> file, Mp4Clip& out) {
  auto moov = findBox(file, fourcc("moov"));
  if (!moov) return "not an MP4 file (no moov box)";
  std::optional<Track> video, audio;
  size_t at = 0;
  auto boxes = *moov;
  while (boxes.size() - at >= 8) {
    uint32_t size = be32(boxes, at);
    // Only 32-bit sizes are accepted here, so a size of 0 or 1 counts as broken. Every trak is
    // parsed, so an error in a later one fails the file even though only the first of each kind is
    // kept.
    if (size < 8 || size > boxes.size() - at) return "a broken moov box";
    if (be32(boxes, at + 4) == fourcc("trak")) {
      Track track;
      if (auto error = readTrack(boxes.subspan(at + 8, size - 8), track); !error.empty()) {
        return error;
      }
      if (track.handler == fourcc("vide") && !video) video = std::move(track);
      if (track.handler == fourcc("soun") && !audio) audio = std::move(track);
    }
    at += size;
  }
  if (!video && !audio) return "the file has no H.264 or Opus track";

  Mp4Clip clip;
  std::vector<FramePtr> frames;
  auto addSamples = [&](const Track& track, TrackKind kind) -> std::string {
    uint32_t clock = kind == TrackKind::video ? kVideoClockRate : kAudioClockRate;
    for (const auto& sample : track.samples) {
      // Written as a subtraction so that offset + size cannot overflow.
      if (sample.offset > file.size() || sample.size > file.size() - sample.offset) {
        return "a sample lies outside the file";
      }
      if (sample.size == 0) continue;
      auto data = std::make_shared<Bytes>();
      auto bytes = file.subspan(sample.offset, sample.size);
      // Each video key frame is prefixed with the avcC SPS and PPS so a reader can start there;
      // SPS/PPS already inside a key sample are then dropped to avoid duplicates.
      if (kind == TrackKind::video && sample.sync) {
        h264::appendNal(*data, track.sps);
        h264::appendNal(*data, track.pps);
      }
      if (kind == TrackKind::video) {
        bool valid = h264::forEachNal(bytes, [&](std::span<const uint8_t> nal) {
          uint8_t type = h264::nalType(nal[0]);
          if (!sample.sync || (type != h264::kNalSps && type != h264::kNalPps)) {
            h264::appendNal(*data, nal);
          }
        });
        if (!valid) return "an H.264 sample is not in 4-byte length form";
      } else {
        data->assign(bytes.begin(), bytes.end());
      }
      // Every audio frame counts as a key frame; times move from the track timescale to the
      // track's clock rate.
      frames.push_back(makeFrame(kind, kind == TrackKind::audio || sample.sync,
                                 rescale(sample.dts, track.timescale, clock), std::move(data)));
    }
    return "";
  };
  if (video) {
    clip.description.hasVideo = true;
    clip.description.sps = video->sps;
    clip.description.pps = video->pps;
    // Checked before adding samples, because readers can only begin decoding at a key frame.
    if (video->samples.empty() || !video->samples.front().sync) {
      return "the H.264 track does not start with a key frame";
    }
    if (auto error = addSamples(*video, TrackKind::video); !error.empty()) return error;
    clip.durationMicros = rescale(video->durationTicks, video->timescale, 1000000);
  }
  if (audio) {
    clip.description.hasAudio = true;
    clip.description.audioChannels = audio->channels;
    if (auto error = addSamples(*audio, TrackKind::audio); !error.empty()) return error;
    if (!video) clip.durationMicros = rescale(audio->durationTicks, audio->timescale, 1000000);
  }
  if (clip.durationMicros <= 0) return "the clip has no duration";
  // Audio past the end of the picture would overlap the next round of the loop.
  std::erase_if(frames, [&](const FramePtr& f) { return f->micros() >= clip.durationMicros; });
  // A stable sort keeps equal times in insertion order: video before audio, each track in its own
  // order.
  std::stable_sort(frames.begin(), frames.end(),
                   [](const FramePtr& a, const FramePtr& b) { return a->micros() < b->micros(); });
  clip.frames = std::move(frames);
  // out is written only on success and keeps its old contents on any error.
  out = std::move(clip);
  return "";
}

std::string loadMp4Clip(const std::string& fileName, Mp4Clip& out) {
  // Opening at the end lets tellg report the size; seekg(0) returns to the start for the read.
  std::ifstream file(fileName, std::ios::binary | std::ios::ate);
  if (!file) return fmt::format("cannot open {}", fileName);
  auto size = static_cast<size_t>(file.tellg());
  if (size > kMaxClipBytes) return fmt::format("{} is too large for a standby clip", fileName);
  Bytes bytes(size);
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return fmt::format("cannot read {}", fileName);
  }
  if (auto error = parseMp4Clip(bytes, out); !error.empty()) {
    return fmt::format("{}: {}", fileName, error);
  }
  return "";
}

}  // namespace fz::mediaserver
