// Pictures over real sockets, with the guest service in this process and in a boxed site
// process: uploads typed by their bytes, the limits and refusals, frame grabs of a film with
// non-square pixels through the host's grabber, a grab while a document shows, and, after the
// host starts again on the same party file, a referenced picture served from the file while an
// unreferenced one is gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "apps/live_hosting.h"
#include "host/host.h"
#include "site/process/site_records.h"
#include "store/image_size.h"
#include "store/party.h"
#include "support/http_call.h"
#include "support/image_bytes.h"
#include "support/make_media.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

// Every route starts with this key, so post and get send paths such as
// "/PicturesLiveKey_012345/img".
constexpr const char* kKey = "PicturesLiveKey_012345";

using test::httpCall;
using test::HttpReply;

using test::Hosting;
using test::InProcess;
using test::InSite;

// Each test runs twice, once with "process" and once with "site", and the parameter decides which
// Hosting host() builds.
class PicturesLive : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // A boxed site needs Landlock. Without it the "site" run is skipped rather than failed, and
    // the "process" run still goes ahead.
    if (GetParam() == "site" && !sandboxing()) GTEST_SKIP() << "no Landlock: no boxed site";
    // The party file sits in the test's own temporary folder. The restart test reopens it through
    // party_ with a second host. When opening fails, opened.error carries the reason and party is
    // null.
    auto opened = openParty(folder_ / "party.sqlite", "");
    ASSERT_TRUE(opened.party) << opened.error;
    party_ = opened.party;
  }
  // The grabs of both modes come from a host that is fed what shows, as the application does.
  test::FrameSource grabs() {
    // The lambda reads frames_ each time it is called, so a grab sees whatever was last set with
    // SetShowing. The fixture must outlive every Hosting made from it.
    return [this] { return frames_.Frame(); };
  }
  // Each call builds a new host on the same party_. Only the site mode is given the folder path.
  std::unique_ptr<Hosting> host() {
    if (GetParam() == "site")
      return std::make_unique<InSite>(party_, folder_.path().string(), kKey, grabs());
    return std::make_unique<InProcess>(party_, kKey, grabs());
  }
  // The declared type defaults to image/png. Uploads are typed by their bytes, so a test can send
  // a wrong type on purpose.
  HttpReply post(const Hosting& h, const std::string& route, const std::string& body,
                 const std::string& type = "image/png") {
    return httpCall(h.port(), "POST", std::string("/") + kKey + "/" + route, body,
                    {{"Content-Type", type}});
  }
  HttpReply get(const Hosting& h, const std::string& id) {
    return httpCall(h.port(), "GET", std::string("/") + kKey + "/img/" + id);
  }

  test::TempDir folder_;
  std::shared_ptr<Party> party_;
  Host frames_;
};

// Returns the text after "asset:" in the reply's "ref", or "" for any other form. Parsing is told
// not to throw, so refusal bodies like "too big" also give "". For example, {"ref":"asset:ab12"}
// gives "ab12".
std::string idOf(const HttpReply& reply) {
  Json picture = Json::parse(reply.body, nullptr, false);
  std::string ref = picture.is_object() ? picture.value("ref", "") : "";
  return ref.starts_with("asset:") ? ref.substr(6) : "";
}

TEST_P(PicturesLive, UploadsAreTypedByTheirBytesAndServedWithTheirHeaders) {
  auto hosting = host();
  // A GIF that calls itself a PNG is a GIF.
  HttpReply gif = post(*hosting, "img", test::gifHeader(30, 20), "image/png");
  ASSERT_EQ(gif.status, 200) << gif.body;
  Json picture = Json::parse(gif.body);
  // The width and height come from the GIF bytes, 30 by 20, not from the declared image/png.
  EXPECT_EQ(picture["w"], 30);
  EXPECT_EQ(picture["h"], 20);
  HttpReply fetched = get(*hosting, idOf(gif));
  ASSERT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.body, test::gifHeader(30, 20));
  // The served type follows the stored bytes, which are GIF, rather than the type given at upload.
  EXPECT_EQ(fetched.headers["Content-Type"], "image/gif");
  EXPECT_EQ(fetched.headers["X-Content-Type-Options"], "nosniff");
  // The header must match this text exactly: scripts are denied by default-src 'none', and the
  // page is sandboxed.
  EXPECT_EQ(fetched.headers["Content-Security-Policy"],
            "default-src 'none'; img-src data:; style-src 'unsafe-inline'; sandbox");
  EXPECT_EQ(idOf(post(*hosting, "img", test::gifHeader(30, 20))), idOf(gif));  // stored once

  // SVG, HTML, BMP and an empty body are each refused with 415, all sent with the same declared
  // type. The case name appears in any failure message.
  for (const auto& [name, body] : std::vector<std::pair<std::string, std::string>>{
           {"svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>)"},
           {"html", "<!DOCTYPE html><script>alert(1)</script>"},
           {"bmp", "BM" + std::string(40, '\0')},
           {"empty", ""}}) {
    HttpReply refused = post(*hosting, "img", body, "image/svg+xml");
    EXPECT_EQ(refused.status, 415) << name;
    EXPECT_EQ(refused.body, "not a picture the pages can have") << name;
  }
  // The body is a PNG header followed by exactly 10,485,760 filler bytes, so it is one header's
  // length over that size, and it is refused with 413.
  std::string big = test::pngHeader(1, 1) + std::string(10'485'760, 'x');
  HttpReply tooBig = post(*hosting, "img", big);
  EXPECT_EQ(tooBig.status, 413);
  EXPECT_EQ(tooBig.body, "too big");
  // Cut to exactly 10,485,760 bytes, the body still starts with the PNG header and is accepted.
  // This brackets the limit between these two sizes.
  HttpReply edge = post(*hosting, "img", big.substr(0, 10'485'760));
  EXPECT_EQ(edge.status, 200) << edge.body;

  // Ids must match exactly. Each of these gives the plain 404: the id in upper case, one character
  // short, one character longer, the "asset:" form, an escaped path, the first character
  // percent-encoded, and "..".
  std::string id = idOf(gif);
  std::string upper = id;
  for (char& c : upper)
    c = char(std::toupper(c));
  char escaped[4];
  // The buffer holds "%", two hex digits and the terminator. An id starting with 'a' (0x61) gives
  // "%61".
  std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(id[0]));
  for (const std::string& bad : {upper, id.substr(1), id + "0", "asset:" + id, "..%2F" + id,
                                 escaped + id.substr(1), std::string("..")}) {
    HttpReply missing = get(*hosting, bad);
    EXPECT_EQ(missing.status, 404) << bad;
    EXPECT_EQ(missing.body, "404 page not found") << bad;
  }
  // An id that was never uploaded is also a 404.
  EXPECT_EQ(get(*hosting, "0123456789abcdef").status, 404);
}

TEST_P(PicturesLive, GrabsMakeSquarePixelsAndRefuseWhenNoFilmShows) {
  std::string film = folder_ / "pal.mp4";
  // The film is 720x576 with a sample aspect ratio of 16/15. In square pixels that is 720*16/15 =
  // 768 wide and 576 high, which is the size the grab must have.
  ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=2", "-vf",
                            "setsar=16/15", "-c:v", "libx264", "-preset", "ultrafast", film}));
  auto hosting = host();
  // Before anything is set to show, a grab is refused with 409.
  HttpReply none = post(*hosting, "grab", "");
  EXPECT_EQ(none.status, 409);
  EXPECT_EQ(none.body, "no movie is playing");

  frames_.SetShowing(film, "PAL film");
  frames_.SetPosition("token", 1.25);
  HttpReply grabbed = post(*hosting, "grab", "");
  ASSERT_EQ(grabbed.status, 200) << grabbed.body;
  Json picture = Json::parse(grabbed.body);
  EXPECT_EQ(picture["w"], 768);
  EXPECT_EQ(picture["h"], 576);
  EXPECT_EQ(picture["title"], "PAL film");
  // The reported time of the grab may differ from the set position by up to half a second.
  EXPECT_NEAR(picture["at"].get<double>(), 1.25, 0.5);
  HttpReply png = get(*hosting, idOf(grabbed));
  ASSERT_EQ(png.status, 200);
  EXPECT_EQ(png.headers["Content-Type"], "image/png");
  // pngSize reads the size from the served bytes. So the picture itself is 768x576, not only the
  // reported w and h.
  EXPECT_EQ(pngSize(png.body), (ImageSize{768, 576}));

  // A document shows: nothing to grab.
  frames_.SetShowing("", "");
  EXPECT_EQ(post(*hosting, "grab", "").body, "no movie is playing");
  // A file the encoder can't read still says why.
  frames_.SetShowing(folder_ / "missing.mp4", "Gone");
  HttpReply broken = post(*hosting, "grab", "");
  EXPECT_EQ(broken.status, 409);
  EXPECT_TRUE(broken.body.starts_with("no frame: ")) << broken.body;
  // The reason after "no frame: " must not be empty.
  EXPECT_GT(broken.body.size(), std::string("no frame: ").size());
}

// Both pictures are uploaded by a first host, which is destroyed when the block ends. Only kept is
// then referenced, from a saved "reel".
TEST_P(PicturesLive, AfterARestartReferencedPicturesStayAndOthersAreGone) {
  std::string kept, loose;
  {
    auto hosting = host();
    kept = idOf(post(*hosting, "img", test::pngHeader(4, 3)));
    loose = idOf(post(*hosting, "img", test::pngHeader(5, 3)));
    ASSERT_FALSE(kept.empty());
    ASSERT_FALSE(loose.empty());
  }
  // Save returns "" on success. The reel refers to kept as "asset:<id>" with its size, and that
  // reference is what keeps it through the prune.
  ASSERT_EQ(party_->Save("reel", R"([{"ref":"asset:)" + kept + R"(","w":4,"h":3}])"), "");
  party_->prunePictures();  // as the host does when it starts
  // A second host on the same party_ serves whatever survived the prune.
  auto hosting = host();
  HttpReply still = get(*hosting, kept);
  EXPECT_EQ(still.status, 200);
  EXPECT_EQ(still.body, test::pngHeader(4, 3));
  EXPECT_EQ(get(*hosting, loose).status, 404);
}

// The parameter values double as name suffixes, for example
// PicturesLive.UploadsAreTypedByTheirBytesAndServedWithTheirHeaders/site.
INSTANTIATE_TEST_SUITE_P(Modes, PicturesLive, ::testing::Values("process", "site"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace fz
