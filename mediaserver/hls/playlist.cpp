/*
 * Builds LL-HLS playlist text from plain inputs, keeping no state between calls. mediaPlaylist
 * first scans every segment for the longest complete segment and the longest part to derive the
 * target durations. It then writes the header tags and one block per listed segment with its init
 * map, date-time, parts and EXTINF, and ends with a preload hint for the next part. Parts are
 * listed only for the newest segmentsWithParts segments. multivariantPlaylist writes a single
 * variant that points at the media playlist.
 */
#include "mediaserver/hls/playlist.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>

namespace fz::mediaserver {
namespace {

std::string dateTime(std::chrono::system_clock::time_point when) {
  auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  // millis % 1000 later supplies the fractional part, zero-padded so that 5 ms prints as ".005Z".
  std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm utc{};
  // Broken down in UTC, matching the Z suffix.
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return fmt::format("{}.{:03d}Z", text, millis % 1000);
}

}  // namespace

std::string initName(uint32_t version) {
  return fmt::format("init{}.mp4", version);
}
std::string segmentName(uint64_t sequence) {
  return fmt::format("seg{}.mp4", sequence);
}
std::string partName(uint64_t index) {
  return fmt::format("part{}.mp4", index);
}

std::string mediaPlaylist(const PlaylistInput& input) {
  const auto& segments = *input.segments;
  // Starting from the configured values keeps both targets at least that large, even with no
  // segments.
  double longest = input.segmentDuration;
  double longestPart = input.partTarget;
  for (const auto& segment : segments) {
    // Open segments are skipped because their duration is not final yet.
    if (segment.complete) longest = std::max(longest, segment.duration);
    for (const auto& part : segment.parts)
      longestPart = std::max(longestPart, part.duration);
  }
  // Every EXTINF rounded to the nearest integer must stay within the target duration.
  int targetDuration = std::max(1, static_cast<int>(std::lround(longest + 0.4999)));
  double partTarget = longestPart;

  std::string out = "#EXTM3U\n#EXT-X-VERSION:9\n";
  out += fmt::format("#EXT-X-TARGETDURATION:{}\n", targetDuration);
  // PART-HOLD-BACK is three part targets; a 0.2 s target prints 0.600.
  out += fmt::format("#EXT-X-SERVER-CONTROL:CAN-BLOCK-RELOAD=YES,PART-HOLD-BACK={:.3f}\n",
                     partTarget * 3);
  out += fmt::format("#EXT-X-PART-INF:PART-TARGET={:.5f}\n", partTarget);
  out +=
      fmt::format("#EXT-X-MEDIA-SEQUENCE:{}\n", segments.empty() ? 0 : segments.front().sequence);
  if (input.discontinuitySequence > 0) {
    out += fmt::format("#EXT-X-DISCONTINUITY-SEQUENCE:{}\n", input.discontinuitySequence);
  }
  size_t firstWithParts =
      segments.size() > input.segmentsWithParts ? segments.size() - input.segmentsWithParts : 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const HlsSegment& segment = segments[i];
    // An open segment with no parts yet has nothing to list.
    if (!segment.complete && segment.parts.empty()) continue;
    // A MAP opens the list and is repeated at each init version change. DISCONTINUITY precedes it
    // only for segments flagged as following such a change.
    if (i == 0 || segment.initVersion != segments[i - 1].initVersion) {
      if (i > 0 && segment.discontinuity) out += "#EXT-X-DISCONTINUITY\n";
      out += fmt::format("#EXT-X-MAP:URI=\"{}\"\n", initName(segment.initVersion));
    }
    out += fmt::format("#EXT-X-PROGRAM-DATE-TIME:{}\n", dateTime(segment.startTime));
    if (i >= firstWithParts) {
      for (const auto& part : segment.parts) {
        out += fmt::format("#EXT-X-PART:DURATION={:.5f},URI=\"{}\"{}\n", part.duration,
                           partName(part.index), part.independent ? ",INDEPENDENT=YES" : "");
      }
    }
    if (segment.complete) {
      // Comes after the parts, so a complete recent segment lists its parts and then itself as a
      // whole.
      out += fmt::format("#EXTINF:{:.5f},\n{}\n", segment.duration, segmentName(segment.sequence));
    }
  }
  // Names the part being made now, so a player can request it before it exists.
  out += fmt::format("#EXT-X-PRELOAD-HINT:TYPE=PART,URI=\"{}\"\n", partName(input.nextPartIndex));
  return out;
}

std::string multivariantPlaylist(const MultivariantInput& input) {
  std::string out = "#EXTM3U\n#EXT-X-VERSION:9\n#EXT-X-INDEPENDENT-SEGMENTS\n\n";
  out += fmt::format("#EXT-X-STREAM-INF:BANDWIDTH={},AVERAGE-BANDWIDTH={},CODECS=\"{}\"",
                     input.bandwidth, input.averageBandwidth, input.codecs);
  // RESOLUTION appears only when both sides are known; FRAME-RATE only when it is positive.
  if (input.width > 0 && input.height > 0) {
    out += fmt::format(",RESOLUTION={}x{}", input.width, input.height);
  }
  if (input.frameRate > 0) out += fmt::format(",FRAME-RATE={:.3f}", input.frameRate);
  out += fmt::format("\n{}\n", input.mediaPlaylistUri);
  return out;
}

}  // namespace fz::mediaserver
