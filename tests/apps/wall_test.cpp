// The drawing wall: reading pieces, continuing a pen stroke, undo by owner across pieces, the
// eraser's reach per pen width, the point cap, and ids that are never given twice.
#include "apps/wall.h"

#include <gtest/gtest.h>

#include <cmath>

#include "apps/eraser.h"

namespace fz::apps {
namespace {

Json points(std::vector<std::pair<double, double>> list) {
  Json json = Json::array();
  for (auto [x, y] : list)
    json.push_back(Json::array({x, y}));
  return json;
}

// A stroke-piece message for pen n with colour c, width w and points p; colour and width default
// to 0.
Msg piece(Json n, Json p, Json c = 0, Json w = 0) {
  return Msg(Json{{"kind", "line"}, {"n", n}, {"c", c}, {"w", w}, {"p", p}});
}

Msg eraser(Json p) {
  return Msg(Json{{"kind", "erase"}, {"p", p}});
}

// count points 0.001 apart along a horizontal line at height y, starting at x = 0.1; 64 points end
// at x = 0.163.
Json straight(int count, double y = 0.5) {
  Json p = Json::array();
  for (int i = 0; i < count; ++i)
    p.push_back(Json::array({0.1 + i * 0.001, y}));
  return p;
}

struct PieceCase {
  std::string name;
  Json msg;
  bool drawn;
};

class WallPieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(WallPieces, DrawsOnlyWellFormedPiecesOfTwoTo64Points) {
  Wall wall;
  auto stroke = wall.draw(1, Msg(GetParam().msg));
  EXPECT_EQ(stroke.has_value(), GetParam().drawn);
  EXPECT_EQ(wall.lines().size(), GetParam().drawn ? 1u : 0u);
}

// A copy of base with one key replaced, for cases that differ from kGood in a single field.
Json with(Json base, const std::string& key, Json value) {
  base[key] = std::move(value);
  return base;
}

const Json kGood = {{"kind", "line"}, {"n", 1}, {"c", 0}, {"w", 0}, {"p", straight(2)}};

// A piece needs 2 to 64 points, each a pair of numbers. Colour 6, a fractional colour or a text
// colour is refused, while a whole real such as 2.0 is accepted. Widths 3 and -1 are refused, and
// a piece with no pen number is still drawn.
INSTANTIATE_TEST_SUITE_P(
    Cases, WallPieces,
    ::testing::Values(
        PieceCase{"two_points", kGood, true},
        PieceCase{"sixty_four", with(kGood, "p", straight(64)), true},
        PieceCase{"sixty_five", with(kGood, "p", straight(65)), false},
        PieceCase{"one_point", with(kGood, "p", straight(1)), false},
        PieceCase{"no_points", with(kGood, "p", Json::array()), false},
        PieceCase{"colour_six", with(kGood, "c", 6), false},
        PieceCase{"colour_text", with(kGood, "c", "1"), false},
        PieceCase{"colour_half", with(kGood, "c", 1.5), false},
        PieceCase{"colour_whole_real", with(kGood, "c", 2.0), true},
        PieceCase{"width_three", with(kGood, "w", 3), false},
        PieceCase{"width_negative", with(kGood, "w", -1), false},
        PieceCase{"point_of_three", with(kGood, "p", Json::parse("[[0,0],[1,1,1]]")), false},
        PieceCase{"point_text", with(kGood, "p", Json::parse(R"([[0,0],["1",1]])")), false},
        PieceCase{"points_object", with(kGood, "p", Json::object()), false},
        PieceCase{"no_pen_number", Json{{"c", 0}, {"w", 0}, {"p", straight(2)}}, true}),
    [](const auto& info) { return info.param.name; });

TEST(Wall, ClampsPointsIntoTheFrame) {
  Wall wall;
  // Coordinates outside 0 to 1 are clamped: 1.7 becomes 1 and -0.2 becomes 0, and the JSON gives
  // them back as reals.
  auto stroke = wall.draw(1, piece(1, points({{1.7, -0.2}, {0.5, 0.5}})));
  ASSERT_TRUE(stroke);
  EXPECT_EQ(stroke->Points[0], (Point{1, 0}));
  EXPECT_EQ(toJson(*stroke)["p"][0], Json::array({1.0, 0.0}));
}

TEST(Wall, PiecesOfOnePenStrokeShareAnIdAndOneUndoTakesThemAll) {
  Wall wall;
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(wall.draw(7, piece(1, straight(3, 0.1 * i)))->ID, 1);
  wall.draw(8, piece(1, straight(3)));  // another guest's pen 1 is another line
  EXPECT_EQ(wall.lines().back().ID, 2);
  EXPECT_EQ(wall.draw(7, piece(2, straight(3)))->ID, 3);
  EXPECT_EQ(wall.undo(7), std::vector<int64_t>{3});
  EXPECT_EQ(wall.undo(7), std::vector<int64_t>{1});
  EXPECT_EQ(wall.points(), 3);
  EXPECT_TRUE(wall.undo(7).empty());
  EXPECT_TRUE(wall.undo(0).empty());
}

TEST(Wall, PenNumbersOutsideOneTo2To30StartLinesNothingContinues) {
  // Pen numbers 0, 1.5, 2^30 + 1, text and -1 never continue a line, so each piece gets a new id;
  // 2^30 itself does continue.
  for (Json n : {Json(0), Json(1.5), Json(1073741825), Json("1"), Json(-1)}) {
    Wall wall;
    EXPECT_EQ(wall.draw(1, piece(n, straight(2)))->ID, 1) << n;
    EXPECT_EQ(wall.draw(1, piece(n, straight(2)))->ID, 2) << n;
  }
  Wall wall;
  EXPECT_EQ(wall.draw(1, piece(1073741824, straight(2)))->ID, 1);
  EXPECT_EQ(wall.draw(1, piece(1073741824, straight(2)))->ID, 1);
}

TEST(Wall, AContinuationOfAnErasedLineStartsANewOne) {
  Wall wall;
  wall.draw(1, piece(1, straight(2)));
  wall.undo(1);
  EXPECT_EQ(wall.draw(1, piece(1, straight(2)))->ID, 2);
}

TEST(Wall, HoldsAtMost50000Points) {
  Wall wall;
  for (int i = 0; i < 781; ++i)
    ASSERT_TRUE(wall.draw(1, piece(i + 1, straight(64))));
  // 781 pieces of 64 points hold 49984, which is 16 short of the 50000 cap, so 17 more points are
  // refused and 16 fit exactly.
  EXPECT_EQ(wall.points(), 49984);
  EXPECT_FALSE(wall.draw(1, piece(900, straight(17))));
  EXPECT_TRUE(wall.draw(1, piece(901, straight(16))));
  EXPECT_EQ(wall.points(), 50000);
  // clear empties the wall and its point count, so a full 64-point piece fits again.
  wall.clear();
  EXPECT_EQ(wall.points(), 0);
  EXPECT_TRUE(wall.draw(1, piece(902, straight(64))));
}

TEST(Wall, IdsAreNeverGivenAgainAfterAWipe) {
  Wall wall;
  wall.draw(1, piece(1, straight(2)));
  wall.draw(2, piece(1, straight(2)));
  wall.clear();
  EXPECT_EQ(wall.draw(1, piece(1, straight(2)))->ID, 3);  // the pen is forgotten too
  EXPECT_EQ(wall.next(), 3);
}

// A horizontal stroke at y = 0.5 from x = 0.2 to 0.4, and eraser taps straight below its
// middle, at a distance just inside or just outside the reach of its width.
struct ReachCase {
  int width;
  double by;  // the tap's distance below the stroke, as a fraction of the reach
  bool erased;
};

class EraserReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(EraserReach, ErasesWithinHalfThePenWidthPlusTwelveUnits) {
  const ReachCase& c = GetParam();
  Wall wall;
  wall.draw(1, piece(1, points({{0.2, 0.5}, {0.4, 0.5}}), 0, c.width));
  // Reach is half the pen width plus 12 units, each divided by the 720-unit height; the taps land
  // at 99% and 101% of it.
  double reach = kPenWidths[size_t(c.width)] / 720 / 2 + 12.0 / 720;
  auto ids = wall.erase(eraser(points({{0.3, 0.5 + reach * c.by}})));
  EXPECT_EQ(ids.size(), c.erased ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, EraserReach,
                         ::testing::Values(ReachCase{0, 0.99, true}, ReachCase{0, 1.01, false},
                                           ReachCase{1, 0.99, true}, ReachCase{1, 1.01, false},
                                           ReachCase{2, 0.99, true}, ReachCase{2, 1.01, false}),
                         [](const auto& info) {
                           return "width" + std::to_string(info.param.width) +
                                  (info.param.erased ? "_inside" : "_outside");
                         });

TEST(Eraser, DistancesAcrossAreInFrameProportions) {
  // 12 units across a 1280-unit-wide frame is 12/1280 of its width: a tap that far right of
  // a stroke's end is within reach only once x is stretched by 16/9.
  Stroke dot{1, 0, 0, {{0.5, 0.5}, {0.5, 0.5}}, 0};
  // Scaling by 9/16 = 720/1280 turns the vertical reach into the reach along x.
  double reach = eraserReach(0) * 9 / 16;
  EXPECT_TRUE(Eraser({{0.5 + reach * 0.99, 0.5}}).touches(dot));
  EXPECT_FALSE(Eraser({{0.5 + reach * 1.01, 0.5}}).touches(dot));
}

TEST(Eraser, ASweepBetweenTwoTapsTakesAStrokePointTheTapsMiss) {
  Wall wall;
  wall.draw(1, piece(1, points({{0.5, 0.1}, {0.5, 0.5}, {0.5, 0.9}})));
  wall.draw(1, piece(2, points({{0.9, 0.1}, {0.9, 0.15}})));
  // Each tap is 0.2 from the vertical stroke at x = 0.5 and out of reach, but the sweep between
  // the taps crosses its middle point (0.5, 0.5); the stroke at x = 0.9 is untouched.
  EXPECT_EQ(wall.erase(eraser(points({{0.3, 0.5}, {0.7, 0.5}}))), std::vector<int64_t>{1});
  EXPECT_EQ(wall.lines().size(), 1u);
}

TEST(Wall, AnErasedLineGoesWithAllItsPiecesAndIsListedOnce) {
  Wall wall;
  wall.draw(1, piece(1, points({{0.1, 0.1}, {0.2, 0.1}})));
  wall.draw(1, piece(1, points({{0.2, 0.1}, {0.3, 0.1}})));
  wall.draw(1, piece(1, points({{0.3, 0.1}, {0.9, 0.9}})));
  // The eraser touches only the first two pieces, yet the whole line goes with its third piece,
  // and id 1 is listed once.
  EXPECT_EQ(wall.erase(eraser(points({{0.15, 0.1}, {0.25, 0.1}}))), std::vector<int64_t>{1});
  EXPECT_TRUE(wall.empty());
  EXPECT_EQ(wall.points(), 0);
}

TEST(Wall, AnEraserFromNowhereErasesNothing) {
  Wall wall;
  wall.draw(1, piece(1, straight(4)));
  // A null or empty point list, a list of 65 points and a point with one coordinate are all
  // refused, so nothing is erased.
  for (Json p : {Json(nullptr), Json::array(), straight(65), Json::parse("[[0.1]]")})
    EXPECT_TRUE(wall.erase(eraser(p)).empty());
  EXPECT_EQ(wall.lines().size(), 1u);
}

}  // namespace
}  // namespace fz::apps
