// Stickies: notes that follow the playing item, their bounds, the chat lines with places and
// page links, ownership by chat name, the 500 items and 2,000 notes, the kept state, damaged
// kept states, and the oldest items left out when the whole would pass the store's limit.
#include "apps/stickies/stickies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "apps/game_room.h"
#include "apps/registry.h"

namespace fz::apps {
namespace {
using namespace test;

// Builds a Playing from a key and a title. The last flag is false for a film and true for a
// document, which the view reports as paged.
Playing film(const std::string& key, const std::string& title = "Film") {
  return Playing{key, title, false};
}
Playing document(const std::string& key) {
  return Playing{key, "Doc", true};
}

class StickiesTest : public ::testing::Test {
 protected:
  StickiesTest() : room_(1, true) {
    // The film is set before Stickies is built, so the game begins on film1.
    room_.movie->now = film("film1");
    game_ = std::make_unique<Stickies>(room_.room);
  }
  void send(const Viewer& v, const std::string& kind, Json fields) {
    game_->Message(room_.room, v, command(kind, std::move(fields)));
  }
  void add(const Viewer& v, Json fields) { send(v, "add", std::move(fields)); }
  // Sets the item and then ticks the game, which is how these tests make Stickies take up a new
  // item.
  void play(Playing now) {
    room_.movie->now = std::move(now);
    game_->Tick(room_.room, room_.clock.now());
  }
  // Ann's view holds only the notes of the item now playing.
  Json notes() { return game_->View(ann_)["notes"]; }

  // ann2_ shares Ann's name under another id, and nameless_ has an empty name that cannot add.
  Viewer ann_{1, "Ann"}, bob_{2, "Bob"}, ann2_{3, "Ann"}, nameless_{4, ""};
  GameRoom room_;
  std::unique_ptr<Stickies> game_;
};

// The text is trimmed and y is clamped to 1. The time is cut down to a tenth, so 4000.27 becomes
// 4000.2 rather than rounding up, and is said as 1:06:40. A time of 1e9 is capped at 864000
// seconds, ten days.
TEST_F(StickiesTest, ANoteOnAFilmIsKeptToATenthAndSaidWithItsPlace) {
  add(ann_, {{"text", "  look here  "}, {"c", 2}, {"x", 0.25}, {"y", 1.5}, {"at", 4000.27}});
  Json note = notes()[0];
  EXPECT_EQ(note["id"], 1);
  EXPECT_EQ(note["by"], "Ann");
  EXPECT_EQ(note["text"], "look here");
  EXPECT_EQ(note["y"], 1.0);
  EXPECT_DOUBLE_EQ(note["at"].get<double>(), 4000.2);
  EXPECT_FALSE(note.contains("page"));
  EXPECT_EQ(room_.movie->said.back(), "Ann left a note at 1:06:40: “look here”");
  EXPECT_EQ(room_.movie->saidPages.back(), 0);
  add(ann_, {{"text", "b"}, {"c", 0}, {"x", 0}, {"y", 0}, {"at", 8.2}});
  EXPECT_DOUBLE_EQ(notes()[1]["at"].get<double>(), 8.2);
  EXPECT_EQ(room_.movie->said.back(), "Ann left a note at 0:08: “b”");
  add(ann_, {{"text", "c"}, {"c", 0}, {"x", 0}, {"y", 0}, {"at", 1e9}});
  EXPECT_DOUBLE_EQ(notes()[2]["at"].get<double>(), 864000);
}

// On a paged item, a note needs a page of at least 1, so the note with only a time and the note on
// page 0 are both refused.
TEST_F(StickiesTest, ANoteOnAPageIsAnnouncedOnThatPage) {
  play(document("doc1"));
  Json view = game_->View(ann_);
  EXPECT_EQ(view["paged"], true);
  EXPECT_EQ(view["notes"], Json::array());
  add(ann_, {{"text", "see this"}, {"c", 1}, {"x", 0.5}, {"y", 0.5}, {"page", 3}});
  EXPECT_EQ(notes()[0]["page"], 3);
  EXPECT_FALSE(notes()[0].contains("at"));
  EXPECT_EQ(room_.movie->said.back(), "Ann left a note on page 3: “see this”");
  EXPECT_EQ(room_.movie->saidPages.back(), 3);
  add(ann_, {{"text", "no page"}, {"c", 1}, {"x", 0.5}, {"y", 0.5}, {"at", 3}});
  add(ann_, {{"text", "page 0"}, {"c", 1}, {"x", 0.5}, {"y", 0.5}, {"page", 0}});
  EXPECT_EQ(notes().size(), 1u);
  send(ann_, "remove", {{"sid", 1}});
  EXPECT_EQ(room_.movie->said.back(), "Ann took a note off on page 3");
}

// Stored text is cut at 280 characters. The chat line keeps 80: the 300-character note shows 79
// characters plus "…", while a note of exactly 80 shows whole.
TEST_F(StickiesTest, ALongNoteIsCutInTheChatLine) {
  std::string text(300, 'x');
  add(ann_, {{"text", text}, {"c", 0}, {"x", 0}, {"y", 0}, {"at", 1}});
  EXPECT_EQ(notes()[0]["text"], std::string(280, 'x'));
  EXPECT_EQ(room_.movie->said.back(), "Ann left a note at 0:01: “" + std::string(79, 'x') + "…”");
  add(ann_, {{"text", std::string(80, 'y')}, {"c", 0}, {"x", 0}, {"y", 0}, {"at", 1}});
  EXPECT_EQ(room_.movie->said.back(), "Ann left a note at 0:01: “" + std::string(80, 'y') + "”");
}

TEST_F(StickiesTest, BadAddsAreIgnored) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  double inf = std::numeric_limits<double>::infinity();
  Json good{{"text", "hi"}, {"c", 1}, {"x", 0.5}, {"y", 0.5}, {"at", 1}};
  struct Case {
    std::string name;
    Viewer from;
    std::string key;
    Json value;  // null: the key is removed
  };
  for (const Case& c : std::vector<Case>{
           {"nameless", nameless_, "", nullptr},
           {"empty text", ann_, "text", "   "},
           {"text not text", ann_, "text", 5},
           {"colour 6", ann_, "c", 6},
           {"colour as text", ann_, "c", "3"},
           {"colour fraction", ann_, "c", 3.5},
           {"no x", ann_, "x", nullptr},
           {"x as text", ann_, "x", "0.5"},
           {"x NaN", ann_, "x", nan},
           {"no at", ann_, "at", nullptr},
           {"at NaN", ann_, "at", nan},
       }) {
    // Each case changes or removes one field of an otherwise good note, so only that field can be
    // the reason for the refusal.
    Json fields = good;
    if (!c.key.empty()) {
      if (c.value.is_null())
        fields.erase(c.key);
      else
        fields[c.key] = c.value;
    }
    add(c.from, fields);
    EXPECT_EQ(notes().size(), 0u) << c.name;
  }
  Json far = good;
  far["x"] = inf;
  add(ann_, far);  // an infinity is clamped like any other number
  EXPECT_EQ(notes()[0]["x"], 1.0);
  // An item with an empty key turns notes off, and adds are ignored.
  play(film(""));
  add(ann_, good);
  EXPECT_EQ(game_->View(ann_)["on"], false);
  EXPECT_EQ(game_->View(ann_)["notes"], Json::array());
}

// Bob and the nameless viewer cannot move, recolour or remove Ann's note.
TEST_F(StickiesTest, NotesBelongToAChatNameAndToTheirItem) {
  add(ann_, {{"text", "mine"}, {"c", 0}, {"x", 0.1}, {"y", 0.1}, {"at", 5}});
  send(bob_, "move", {{"sid", 1}, {"x", 0.9}, {"y", 0.9}});
  send(bob_, "color", {{"sid", 1}, {"c", 4}});
  send(bob_, "remove", {{"sid", 1}});
  send(nameless_, "remove", {{"sid", 1}});
  EXPECT_EQ(notes()[0]["x"], 0.1);
  EXPECT_EQ(notes()[0]["c"], 0);
  // The same chat name on another connection owns it.
  send(ann2_, "move", {{"sid", 1}, {"x", 0.9}, {"y", 0.8}});
  send(ann2_, "color", {{"sid", 1}, {"c", 4}});
  EXPECT_EQ(notes()[0]["x"], 0.9);
  EXPECT_EQ(notes()[0]["c"], 4);
  // A move without y, a sid given as text, and colour 9 are all ignored.
  send(ann_, "move", {{"sid", 1}, {"x", 0.2}});                // y missing
  send(ann_, "move", {{"sid", "1"}, {"x", 0.2}, {"y", 0.2}});  // sid as text
  send(ann_, "color", {{"sid", 1}, {"c", 9}});
  EXPECT_EQ(notes()[0]["x"], 0.9);
  EXPECT_EQ(notes()[0]["c"], 4);
  // On another item the note is out of reach, and back on its own item it is still there.
  play(film("film2", "Other"));
  send(ann_, "remove", {{"sid", 1}});
  EXPECT_EQ(notes(), Json::array());
  play(film("film1"));
  ASSERT_EQ(notes().size(), 1u);
  send(ann_, "remove", {{"sid", 1}});
  EXPECT_EQ(notes(), Json::array());
  EXPECT_EQ(room_.movie->said.back(), "Ann took a note off at 0:05");
  add(ann_, {{"text", "again"}, {"c", 0}, {"x", 0.1}, {"y", 0.1}, {"at", 5}});
  // Ids are never reused: after note 1 is removed, the next note gets 2.
  EXPECT_EQ(notes()[0]["id"], 2);  // numbers are not given twice
}

// Five hundred kept items have last times of 1000 + k. Adding on item500 makes 501, so item0, the
// one unchanged longest, goes.
TEST_F(StickiesTest, TheFiveHundredAndFirstItemPushesOutTheLongestUnchangedNeverThePlayingOne) {
  // Item 0 changed longest ago; the new item, just made, has no change time of its own yet.
  Json kept = Json::object();
  for (int k = 0; k < 500; ++k)
    kept["item" + std::to_string(k)] =
        Json{{"title", "t"},
             {"next", 1},
             {"last", 1000 + k},
             {"notes", Json::array({Json{{"id", 1}, {"by", "Ann"}, {"text", "n"}}})}};
  ASSERT_EQ(game_->Load(kept.dump()), "");
  play(film("item500"));
  add(ann_, {{"text", "new"}, {"c", 0}, {"x", 0}, {"y", 0}, {"at", 1}});
  Json saved = game_->Save();
  EXPECT_EQ(saved.size(), 500u);
  EXPECT_TRUE(saved.contains("item500"));
  EXPECT_TRUE(saved.contains("item1")) << "the oldest but one stays";
  EXPECT_FALSE(saved.contains("item0"));
}

TEST_F(StickiesTest, AnItemHoldsAtMostTwoThousandNotes) {
  // The 2001st add is refused rather than dropping an older note, so the last id is 2000.
  for (int k = 0; k < 2001; ++k)
    add(ann_, {{"text", "n"}, {"c", 0}, {"x", 0}, {"y", 0}, {"at", 1}});
  EXPECT_EQ(notes().size(), 2000u);
  EXPECT_EQ(notes().back()["id"], 2000);
}

TEST_F(StickiesTest, TheKeptStateComesBackAndDamagedOnesLoadAsFarAsTheyCan) {
  add(ann_, {{"text", "kept"}, {"c", 3}, {"x", 0.3}, {"y", 0.4}, {"at", 61}});
  std::string bytes = game_->Save().dump();
  Stickies back(room_.room);
  ASSERT_EQ(back.Load(bytes), "");
  EXPECT_EQ(back.View(ann_)["notes"], notes());
  EXPECT_EQ(back.View(ann_)["notes"][0]["text"], "kept");

  Stickies damaged(room_.room);
  // Among film1's notes, only id 4 by Bob is complete and first. Null, id -1, id 5 with no author,
  // and a second id 4 are dropped. Film2, film3 and the empty key are dropped too.
  Json bad = {
      {"", {{"notes", Json::array()}}},
      {"film1",
       {{"title", 7},
        {"next", "x"},
        {"notes", Json::array({nullptr, Json{{"id", 4}, {"by", "Bob"}, {"text", "<b>hi</b>"}},
                               Json{{"id", -1}, {"by", "Bob"}}, Json{{"id", 5}},
                               Json{{"id", 4}, {"by", "Eve"}}})}}},
      {"film2", nullptr},
      {"film3", "text"}};
  ASSERT_EQ(damaged.Load(bad.dump()), "");
  Json kept = damaged.View(ann_)["notes"];
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["text"], "<b>hi</b>");  // text stays text; pages never read it as markup
  EXPECT_EQ(damaged.Save().size(), 1u);
  damaged.Message(room_.room, bob_,
                  command("add", {{"text", "n"}, {"c", 0}, {"x", 0}, {"y", 0}, {"at", 1}}));
  // With next unreadable, the new note gets 5, one past the highest kept id.
  EXPECT_EQ(damaged.View(ann_)["notes"][1]["id"], 5);
  // Anything but a JSON object, and broken JSON, gives a non-empty error.
  EXPECT_NE(damaged.Load("[1,2]"), "");
  EXPECT_NE(damaged.Load("{"), "");
}

TEST_F(StickiesTest, AStateThatWouldPassTheStoreLimitLeavesOutItsOldestItems) {
  // The limit is 2600 bytes. Ten items with a 280-character note each would pass it, so the oldest
  // are left out until the saved text fits.
  Stickies small(room_.room, 2600);
  for (int k = 0; k < 10; ++k) {
    room_.movie->now = film("item" + std::to_string(k));
    small.Tick(room_.room, room_.clock.now());
    small.Message(
        room_.room, ann_,
        command("add",
                {{"text", std::string(280, 'a' + k)}, {"c", 0}, {"x", 0}, {"y", 0}, {"at", k}}));
  }
  Json saved = small.Save();
  EXPECT_LE(saved.dump().size(), 2600u);
  EXPECT_TRUE(saved.contains("item9"));
  EXPECT_FALSE(saved.contains("item0"));
  EXPECT_GE(saved.size(), 4u);
  EXPECT_LT(saved.size(), 10u);
  // The playing item stays even when it alone is the biggest.
  EXPECT_EQ(small.View(ann_)["key"], "item9");
}

TEST(StickiesSession, AFailedSaveIsLogged) {
  FakeChat chat;
  FakeClock clock;
  auto shelf = std::make_shared<FakeShelf>();
  auto movie = std::make_shared<StubMovie>();
  movie->now = Playing{"film", "Film", false};
  std::vector<std::string> logged;
  Env env;
  env.shelf = shelf;
  env.movie = movie;
  env.now = clock.fn();
  env.log = [&](const std::string& line) { logged.push_back(line); };
  Viewer ann{1, "Ann"};
  chat.setViewers({ann});
  // The session comes from the registry. The shelf then fails, and by the time Stop returns
  // exactly one line, holding the shelf's message, has been logged.
  auto session = Start(*findKind("stickies"), 1, "Ann", env, chat.send(), chat.viewers());
  shelf->fail(true);
  session->Message(ann, command("add", {{"text", "n"}, {"c", 0}, {"x", 0}, {"y", 0}, {"at", 1}}));
  session->Stop();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "Could not keep Stickies: disk full");
}

}  // namespace
}  // namespace fz::apps
