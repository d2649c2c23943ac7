// The wall's photograph, byte for byte: the frame fitted and centred, then every stroke.
#include "apps/graffiti/snapshot.h"

#include <gtest/gtest.h>

namespace fz::apps {
namespace {

// The fixed 1280×720 canvas, painted black before anything else.
const char* const kOpen =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")"
    R"( width="1280" height="720" viewBox="0 0 1280 720"><rect width="1280" height="720" fill="#000"/>)";
// Points are scaled to the canvas: 0.1 gives 128.0 across and 72.0 down. Coordinates print to one
// decimal, so 0.50005 × 1280 = 640.064 becomes 640.1. Colour 3 with width 1 gives #0a84ff at 8,
// and colour 4 with width 2 gives #ffffff at 20.
const char* const kStrokes =
    R"(<g fill="none" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<polyline points="128.0,72.0 640.0,360.0" stroke="#0a84ff" stroke-width="8"/>)"
    R"(<polyline points="1280.0,0.0 0.0,720.0 640.1,360.0" stroke="#ffffff" stroke-width="20"/>)"
    R"(</g></svg>)";

std::vector<Stroke> smallWall() {
  return {Stroke{1, 3, 1, {{0.1, 0.1}, {0.5, 0.5}}, 7},
          Stroke{2, 4, 2, {{1, 0}, {0, 1}, {0.50005, 0.5}}, 0}};
}

struct FrameCase {
  std::string name;
  Movie::Frame frame;
  std::string image;  // the <image> element, or "" for none
};

class Snapshot : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Snapshot, IsExactlyThisText) {
  EXPECT_EQ(snapshotSvg(smallWall(), GetParam().frame),
            std::string(kOpen) + GetParam().image + kStrokes);
}

// The frame is scaled by the smaller ratio and centred. 640×480 scales by min(2, 1.5) = 1.5 to
// 960×720 at x 160. 1280×536 scales by 1 and sits at y (720−536)/2 = 92. The PNG bytes "ABC" are
// embedded as base64 "QUJD". A failed grab or a zero size draws no image.
INSTANTIATE_TEST_SUITE_P(
    Cases, Snapshot,
    ::testing::Values(
        FrameCase{
            "four_by_three",
            {"ABC", {"", 640, 480, 1, "Film"}, ""},
            R"(<image x="160.0" y="0.0" width="960.0" height="720.0" href="data:image/png;base64,QUJD"/>)"},
        FrameCase{
            "wide",
            {"ABC", {"", 1280, 536, 1, "Film"}, ""},
            R"(<image x="0.0" y="92.0" width="1280.0" height="536.0" href="data:image/png;base64,QUJD"/>)"},
        FrameCase{"failed_grab", {"", {}, "no movie is playing"}, ""},
        FrameCase{"no_size", {"ABC", {"", 0, 0, 1, "Film"}, ""}, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fz::apps
