/*
 * Tests resolvePicture, which takes a target named relative to a work folder and, when it accepts
 * it, calls a PictureOffer callback with a string and the picture's MIME type, returning what that
 * callback returns. The table tries plain, dotted, absolute, escaping, linked, oversized,
 * non-picture, URL-like and empty targets. Each one must either reach the offer exactly once and
 * give a picture, or never reach it and give nothing. The last check shows that an accepted file
 * still yields nothing when the offer declines it.
 */
#include "docs/picture_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/image_bytes.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

// Only pictures inside the work folder, reached without a link, small and of a type a browser
// shows, reach the store.
TEST(ResolvePicture, TakesOnlyPicturesInsideTheFolder) {
  test::TempDir dir;
  const std::string png = test::pngHeader(3, 2) + std::string(64, '\0');
  dir.write("work/media/a.png", png);
  dir.write("work/media/b.gif", test::gifHeader(1, 1) + std::string(16, '\0'));
  dir.write("work/media/vector.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>");
  dir.write("work/media/notes.txt", "just text");
  dir.write("outside.png", png);
  // A copy grown one byte past kMaxPictureFileBytes, so only the size limit can turn
  // media/huge.png away.
  std::filesystem::resize_file(dir.write("work/media/huge.png", png), kMaxPictureFileBytes + 1);
  // The link points at a valid PNG outside the folder, so refusing media/link.png shows that a
  // link is rejected whatever it points to.
  std::filesystem::create_symlink(dir / "outside.png", dir / "work/media/link.png");
  // A linked folder inside the work folder: linked/a.png reaches the same real file as media/a.png
  // yet must be refused, so a link anywhere along the path counts.
  std::filesystem::create_symlink(dir / "work/media", dir / "work/linked");
  std::vector<std::string> offered;
  // Records each offered MIME type and always answers with a fixed picture, so a missing result in
  // the table can only come from resolvePicture refusing.
  PictureOffer offer = [&](const std::string&, std::string_view mime) {
    offered.emplace_back(mime);
    return std::optional<apps::Picture>(apps::Picture{"asset:0000000000000001", 3, 2, 0, ""});
  };
  const std::string work = dir / "work";
  struct Case {
    std::string target;
    bool found;
  };
  // media/../media/a.png stays inside the folder but is still refused, so a '..' segment is
  // rejected rather than resolved; a backslash and a scheme prefix are refused too.
  for (const Case& c : std::vector<Case>{{"media/a.png", true},
                                         {"./media/a.png", true},
                                         {"media/b.gif", true},
                                         {"/media/a.png", false},
                                         {dir / "outside.png", false},
                                         {"../outside.png", false},
                                         {"media/../media/a.png", false},
                                         {"media/link.png", false},
                                         {"linked/a.png", false},
                                         {"media/huge.png", false},
                                         {"media/vector.svg", false},
                                         {"media/notes.txt", false},
                                         {"media", false},
                                         {"missing.png", false},
                                         {"http://192.0.2.1/a.png", false},
                                         {"file:media/a.png", false},
                                         {"media\\a.png", false},
                                         {"", false}}) {
    // Cleared for each case so the count check sees only this target's offers.
    offered.clear();
    std::optional<apps::Picture> picture = resolvePicture(work, c.target, offer);
    EXPECT_EQ(picture.has_value(), c.found) << c.target;
    EXPECT_EQ(offered.size(), c.found ? 1u : 0u) << c.target;
  }
  // A store that refuses gives nothing.
  EXPECT_FALSE(resolvePicture(work, "media/a.png", [](const std::string&, std::string_view) {
    return std::optional<apps::Picture>();
  }));
}

}  // namespace
}  // namespace fz
