// The picture routes' answers: uploads typed by their bytes, grabs and their refusals, and
// the headers of a stored picture.
#include "web/picture_routes.h"

#include <gtest/gtest.h>

#include "store/pictures.h"
#include "support/image_bytes.h"

namespace fz {
namespace {
using namespace test;

// Parsing is told not to throw, so a body that is not JSON gives a discarded value rather than an
// exception.
Json body(const HttpResponse& response) {
  return Json::parse(response.body(), nullptr, false);
}

// The stored type comes from the bytes. A JPEG header is stored as image/jpeg with its size, and
// an upload carries no at or title. SVG, HTML and the BM bytes are all refused with 415. Cutting
// the ref's first six characters, asset:, gives the store id.
TEST(PictureRoutes, AnUploadIsStoredAsWhatItsBytesAre) {
  Pictures pictures(nullptr);
  HttpResponse jpeg = uploadAnswer(pictures, jpegHeader(64, 48), 11);
  ASSERT_EQ(jpeg.result_int(), 200);
  Json picture = body(jpeg);
  EXPECT_EQ(picture["w"], 64);
  EXPECT_EQ(picture["h"], 48);
  EXPECT_FALSE(picture.contains("at"));
  EXPECT_FALSE(picture.contains("title"));
  EXPECT_EQ(pictures.get(picture["ref"].get<std::string>().substr(6))->mime, "image/jpeg");

  for (std::string refused : {std::string(R"(<svg width="1" height="1"/>)"),
                              std::string("<html><body>hi</body></html>"), std::string("BM123")}) {
    HttpResponse answer = uploadAnswer(pictures, refused, 11);
    EXPECT_EQ(answer.result_int(), 415);
    EXPECT_EQ(answer.body(), "not a picture the pages can have");
  }
}

// A grab's record supplies at and title. A frame carrying an error becomes a 409 with that error
// as the body. A store made with 10 as its second argument answers the same grab with 507.
TEST(PictureRoutes, AGrabIsStoredAsPngWithItsRecord) {
  Pictures pictures(nullptr);
  apps::Movie::Frame frame{pngHeader(768, 576), {"", 768, 576, 12.5, "Film"}, ""};
  HttpResponse answer = grabAnswer(pictures, frame, 11);
  ASSERT_EQ(answer.result_int(), 200);
  Json picture = body(answer);
  EXPECT_TRUE(picture["ref"].get<std::string>().starts_with("asset:"));
  EXPECT_EQ(picture["at"], 12.5);
  EXPECT_EQ(picture["title"], "Film");
  EXPECT_EQ(picture["w"], 768);

  HttpResponse refused = grabAnswer(pictures, {"", {}, "no movie is playing"}, 11);
  EXPECT_EQ(refused.result_int(), 409);
  EXPECT_EQ(refused.body(), "no movie is playing");

  Pictures full(nullptr, 10);
  HttpResponse noRoom = grabAnswer(full, frame, 11);
  EXPECT_EQ(noRoom.result_int(), 507);
  EXPECT_EQ(noRoom.body(), "no room for more pictures this session");
}

// put skips the upload's byte check, so a scripted SVG can be stored. Fetching it still answers
// with its stored type, nosniff, and a sandboxed policy that allows no script.
TEST(PictureRoutes, AStoredPictureComesWithItsTypeNosniffAndAPolicy) {
  Pictures pictures(nullptr);
  std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>)";
  std::string id = pictures.put(svg, "image/svg+xml").picture.Ref.substr(6);
  HttpResponse answer = fetchAnswer(pictures, id, 11);
  ASSERT_EQ(answer.result_int(), 200);
  EXPECT_EQ(answer.body(), svg);
  EXPECT_EQ(answer["Content-Type"], "image/svg+xml");
  EXPECT_EQ(answer["X-Content-Type-Options"], "nosniff");
  EXPECT_EQ(answer["Content-Security-Policy"],
            "default-src 'none'; img-src data:; style-src 'unsafe-inline'; sandbox");
  HttpResponse missing = fetchAnswer(pictures, "0123456789abcdef", 11);
  EXPECT_EQ(missing.result_int(), 404);
  EXPECT_EQ(missing.body(), "404 page not found");
}

}  // namespace
}  // namespace fz
