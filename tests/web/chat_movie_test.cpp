// The host's state as activities read it from the chat's feeds, and the chat lines they post.
#include <gtest/gtest.h>

#include "store/pictures.h"
#include "web/chat.h"
#include "web/chat_movie.h"

namespace fz {
namespace {

TEST(ChatMovie, ReadsTheFeedsGrabsThroughTheHostAndKeepsInTheStore) {
  Chat chat(0, {});
  Pictures pictures(nullptr);
  int grabs = 0;
  // The grab callback counts its calls and returns a Frame carrying only an error, so frame() must
  // go through it exactly once.
  ChatMovie movie(chat, pictures, [&] {
    ++grabs;
    return apps::Movie::Frame{"", {}, "no movie is playing"};
  });
  // Before the chat has any subtitles, position or playing item, every read is empty.
  EXPECT_TRUE(movie.Lines().empty());
  EXPECT_EQ(movie.Position(), std::nullopt);
  EXPECT_EQ(movie.playing().key, "");

  // Only the second track is flagged as default, so Lines returns its single cue and ignores the
  // first track.
  chat.setSubtitles("42", {SubTrack{"0", "English", "en", false, {{1, 2, "first"}}},
                           SubTrack{"1", "Deutsch", "de", true, {{3, 4.5, "zwei"}}}});
  chat.setPosition("42", 12.5);
  chat.setPlaying(Playing{"abcd", "Film", false});
  auto lines = movie.Lines();
  ASSERT_EQ(lines.size(), 1u);  // the default track's
  EXPECT_EQ(lines[0].Text, "zwei");
  EXPECT_EQ(lines[0].End, 4.5);
  ASSERT_TRUE(movie.Position());
  // The tolerance allows for the position moving between the moment it is set and the moment it is
  // read.
  EXPECT_NEAR(*movie.Position(), 12.5, 0.5);
  EXPECT_EQ(movie.playing().title, "Film");

  EXPECT_EQ(movie.frame().error, "no movie is playing");
  EXPECT_EQ(grabs, 1);
  // keep refuses a text/html type and stores the same bytes under image/svg+xml.
  EXPECT_EQ(movie.keep("<svg/>", "text/html").error, "not a picture the pages can have");
  apps::Movie::Kept kept = movie.keep("<svg/>", "image/svg+xml");
  EXPECT_EQ(kept.error, "");
  // The picture's Ref minus its first six characters is the key the store answers to.
  EXPECT_TRUE(pictures.get(kept.picture.Ref.substr(6)));
}

struct LineCase {
  std::string name;
  int64_t page;
  Json doc;
  Json want;
};

class SystemLine : public ::testing::TestWithParam<LineCase> {};

// The line gains doc and page only for a pdf or text document with the page in 1..pages; a db
// document, page 0, a page past the count or a null doc leave it unchanged.
TEST_P(SystemLine, LinksToAPageOfAPagedDocumentOnly) {
  const LineCase& c = GetParam();
  EXPECT_EQ(systemLine("Ann left a note on page 3", c.page, c.doc), c.want);
}

Json plain() {
  return Json{{"type", "system"}, {"text", "Ann left a note on page 3"}};
}
Json linked(int64_t page) {
  Json line = plain();
  // The doc value is the document's token, as built by doc below.
  line["doc"] = "1700000000000";
  line["page"] = page;
  return line;
}
Json doc(const std::string& kind, int64_t pages) {
  return Json{{"token", "1700000000000"}, {"kind", kind}, {"pages", pages}};
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemLine,
                         ::testing::Values(LineCase{"pdf_page", 3, doc("pdf", 10), linked(3)},
                                           LineCase{"text_last_page", 10, doc("text", 10),
                                                    linked(10)},
                                           LineCase{"past_the_end", 11, doc("pdf", 10), plain()},
                                           LineCase{"database", 3, doc("db", 10), plain()},
                                           LineCase{"no_page", 0, doc("pdf", 10), plain()},
                                           LineCase{"no_document", 3, nullptr, plain()}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fz
