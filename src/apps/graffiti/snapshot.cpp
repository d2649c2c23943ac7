/*
 * Builds the wall photograph as SVG text in a 1280 by 720 viewBox. It draws a black rectangle
 * first, then the frame as an embedded base64 PNG scaled to fit and centred, then one round-capped
 * polyline per stroke. Each stroke's points are scaled from frame proportions to units.
 */
#include "apps/graffiti/snapshot.h"

#include <fmt/format.h>

#include <iterator>

#include "util/base64.h"

namespace fz::apps {
namespace {

constexpr double kWide = 1280;
constexpr double kHigh = 720;

void background(std::string& svg, const Movie::Frame& frame) {
  const Picture& p = frame.picture;
  // A failed or empty frame, or one without a positive size, adds no image.
  if (!frame.error.empty() || frame.png.empty() || p.W <= 0 || p.H <= 0) return;
  double w = kWide;
  // Example: 1920x1080 gives w 1280, h 720; 1000x1000 gives h 1280, which is over 720, so w and h
  // become 720 and x is 280.
  double h = double(p.H) * kWide / double(p.W);
  if (h > kHigh) {
    w = kHigh * double(p.W) / double(p.H);
    h = kHigh;
  }
  fmt::format_to(
      std::back_inserter(svg),
      R"(<image x="{:.1f}" y="{:.1f}" width="{:.1f}" height="{:.1f}" href="data:image/png;base64,)",
      (kWide - w) / 2, (kHigh - h) / 2, w, h);
  svg += base64(frame.png);
  svg += R"("/>)";
}

}  // namespace

std::string snapshotSvg(const std::vector<Stroke>& lines, const Movie::Frame& frame) {
  std::string svg;
  size_t points = 0;
  for (const Stroke& s : lines)
    points += s.Points.size();
  // A size estimate: base64 makes the PNG about 4/3 as long, plus about 16 characters per point
  // and 64 per polyline.
  svg.reserve(512 + frame.png.size() * 4 / 3 + points * 16 + lines.size() * 64);
  svg += R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")"
         R"( width="1280" height="720" viewBox="0 0 1280 720">)";
  svg += R"(<rect width="1280" height="720" fill="#000"/>)";
  background(svg, frame);
  svg += R"(<g fill="none" stroke-linecap="round" stroke-linejoin="round">)";
  auto out = std::back_inserter(svg);
  for (const Stroke& s : lines) {
    svg += R"(<polyline points=")";
    for (size_t i = 0; i < s.Points.size(); ++i)
      fmt::format_to(out, "{}{:.1f},{:.1f}", i ? " " : "", s.Points[i].x * kWide,
                     s.Points[i].y * kHigh);
    // Color and Width must be valid indices into kPalette and kPenWidths.
    fmt::format_to(out, R"(" stroke="{}" stroke-width="{}"/>)", kPalette[size_t(s.Color)],
                   kPenWidths[size_t(s.Width)]);
  }
  svg += "</g></svg>";
  return svg;
}

}  // namespace fz::apps
