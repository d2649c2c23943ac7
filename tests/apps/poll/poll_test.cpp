// Polls: who may ask, what a question and its options become, voting, closing by the asker
// or after a minute, every viewer's view, and the kept result.
#include <gtest/gtest.h>

#include "apps/fakes.h"
#include "apps/poll/poll.h"
#include "apps/registry.h"
#include "apps/session.h"

namespace fz::apps {
namespace {
using namespace test;

// Question and options are raw Json, so tests can pass non-text values.
Msg ask(const Json& question, const Json& options) {
  return Msg(Json{
      {"type", "app"}, {"id", 1}, {"kind", "ask"}, {"question", question}, {"options", options}});
}
// The index is raw Json, so wrong types and out-of-range values can be tried.
Msg vote(const Json& i) {
  return Msg(Json{{"type", "app"}, {"id", 1}, {"kind", "vote"}, {"i", i}});
}
Msg closeIt() {
  return Msg(Json{{"type", "app"}, {"id", 1}, {"kind", "close"}});
}

class PollTest : public ::testing::Test {
 protected:
  // Cy has an empty name. Viewers, shelf and clock are set before start, so each test begins with
  // a fresh session and an empty shelf.
  PollTest() {
    chat_.setViewers({ann_, bob_, cy_});
    env_.shelf = shelf_;
    env_.now = clock_.fn();
    session_ = start();
  }
  std::shared_ptr<Session> start() {
    // Opens a poll session with id 1, opened by "Ann".
    return Start(*findKind("poll"), 1, "Ann", env_, chat_.send(), chat_.viewers());
  }
  Json view(const Viewer& viewer) { return session_->Info(viewer)["view"]; }
  Json poll(const Viewer& viewer = Viewer{1, "Ann"}) { return view(viewer)["poll"]; }

  Viewer ann_{1, "Ann"};
  Viewer bob_{2, "Bob"};
  Viewer cy_{3, ""};
  FakeChat chat_;
  FakeClock clock_;
  std::shared_ptr<FakeShelf> shelf_ = std::make_shared<FakeShelf>();
  Env env_;
  std::shared_ptr<Session> session_;
};

struct AskCase {
  std::string name;
  Json question;
  Json options;
  bool named;
  Json wantOptions;  // null: refused
  std::string wantQuestion;
};

class PollAsk : public PollTest, public ::testing::WithParamInterface<AskCase> {};

TEST_P(PollAsk, TakesTwoToSixNonEmptyOptionsFromANamedGuest) {
  const AskCase& c = GetParam();
  // named picks Ann; otherwise the nameless Cy asks.
  session_->Message(c.named ? ann_ : cy_, ask(c.question, c.options));
  if (c.wantOptions.is_null()) {
    EXPECT_FALSE(view(ann_).contains("poll"));
    EXPECT_TRUE(chat_.sent().empty());
    return;
  }
  EXPECT_EQ(poll()["options"], c.wantOptions);
  EXPECT_EQ(poll()["question"], c.wantQuestion);
  EXPECT_EQ(poll()["counts"].size(), c.wantOptions.size());
}

std::string emoji(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += "😀";
  return text;
}

// Empty, blank or non-text options are dropped and only the first six are kept; fewer than two
// left, a blank or non-text question, options that are not a list, or a nameless asker refuses the
// ask; long texts are cut to 80 code points with markup untouched.
INSTANTIATE_TEST_SUITE_P(
    Cases, PollAsk,
    ::testing::Values(
        AskCase{"empty_option_skipped", "Pizza?", {"yes", "", "no"}, true, {"yes", "no"}, "Pizza?"},
        AskCase{"eight_keep_six",
                "Which?",
                {"1", "2", "3", "4", "5", "6", "7", "8"},
                true,
                {"1", "2", "3", "4", "5", "6"},
                "Which?"},
        AskCase{"one_option", "Sure?", {"yes"}, true, nullptr, ""},
        AskCase{"blank_options", "Sure?", {"  ", "yes", "\t"}, true, nullptr, ""},
        AskCase{"non_texts_skipped", "Q", {1, "a", nullptr, {"x"}, "b"}, true, {"a", "b"}, "Q"},
        AskCase{"unnamed", "Pizza?", {"yes", "no"}, false, nullptr, ""},
        AskCase{"no_question", "   ", {"yes", "no"}, true, nullptr, ""},
        AskCase{"question_not_text", 42, {"yes", "no"}, true, nullptr, ""},
        AskCase{"options_not_list", "Pizza?", "yes,no", true, nullptr, ""},
        AskCase{"long_texts_cut",
                emoji(10000),
                {std::string(500, 'a'), "<b>no</b>"},
                true,
                {std::string(80, 'a'), "<b>no</b>"},
                emoji(80)}),
    [](const auto& info) { return info.param.name; });

TEST_F(PollTest, VotesCountOncePerGuestAndTheLastOneHolds) {
  session_->Message(ann_, ask("Pizza?", {"yes", "no", "maybe"}));
  session_->Message(bob_, vote(2));
  // Cy has no name yet his vote counts; Cy's 0 and Bob's last vote of 1 give [1, 1, 0].
  session_->Message(cy_, vote(0));
  session_->Message(bob_, vote(1));  // replaces Bob's first vote
  EXPECT_EQ(poll()["counts"], Json({1, 1, 0}));
  EXPECT_EQ(poll(bob_)["choice"], 1);
  // Ann asked but never voted, so her choice is -1.
  EXPECT_EQ(poll(ann_)["choice"], -1);
  // An index past the options, a negative, fractional, text, huge or null index all leave the
  // counts unchanged.
  for (const Json& bad : {Json(3), Json(-1), Json(1.5), Json("1"), Json(1e300), Json(nullptr)})
    session_->Message(ann_, vote(bad));
  EXPECT_EQ(poll()["counts"], Json({1, 1, 0}));
}

TEST_F(PollTest, ShowsEachViewerTheirOwnPartInIt) {
  // With no question yet, the view holds only canAsk: true for the named Ann, false for the
  // nameless Cy.
  EXPECT_EQ(view(ann_), Json({{"canAsk", true}}));
  EXPECT_EQ(view(cy_), Json({{"canAsk", false}}));
  session_->Message(ann_, ask("Pizza?", {"yes", "no"}));
  // 20.5 seconds into a 60 second poll, 39.5 seconds remain, and the view shows 40.
  clock_.advance(std::chrono::milliseconds(20500));
  Json mine = view(ann_);
  // No one may ask while a poll is open.
  EXPECT_EQ(mine["canAsk"], false);
  EXPECT_EQ(mine["poll"]["by"], "Ann");
  EXPECT_EQ(mine["poll"]["open"], true);
  EXPECT_EQ(mine["poll"]["left"], 40);
  EXPECT_EQ(mine["poll"]["mine"], true);
  EXPECT_EQ(poll(bob_)["mine"], false);
}

TEST_F(PollTest, AVoteSendsEveryViewerAFreshView) {
  session_->Message(ann_, ask("Pizza?", {"yes", "no"}));
  chat_.clear();
  session_->Message(bob_, vote(0));
  // One view per viewer, three in all; the second goes to Bob (id 2) and shows his choice 0, while
  // the first shows -1.
  auto views = chat_.matching(ofType("app", "view"));
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[1].to, 2);
  EXPECT_EQ(views[1].message["view"]["poll"]["choice"], 0);
  EXPECT_EQ(views[0].message["view"]["poll"]["choice"], -1);
}

TEST_F(PollTest, OnlyTheAskerClosesItAndThenVotesStop) {
  session_->Message(ann_, ask("Pizza?", {"yes", "no"}));
  // Bob is not the asker, so his close is ignored.
  session_->Message(bob_, closeIt());
  EXPECT_EQ(poll()["open"], true);
  session_->Message(ann_, closeIt());
  EXPECT_EQ(poll()["open"], false);
  // After closing, left is 0 and Bob's vote is not counted.
  EXPECT_EQ(poll()["left"], 0);
  session_->Message(bob_, vote(0));
  EXPECT_EQ(poll()["counts"], Json({0, 0}));
}

TEST_F(PollTest, ClosesByItselfAfterAMinute) {
  session_->Message(ann_, ask("Pizza?", {"yes", "no"}));
  // At 59.9 seconds the poll is still open; at exactly 60 Tick closes it and sends a fresh view to
  // all three viewers.
  clock_.advance(std::chrono::milliseconds(59900));
  session_->Tick();
  EXPECT_EQ(poll()["open"], true);
  chat_.clear();
  clock_.advance(std::chrono::milliseconds(100));
  session_->Tick();
  EXPECT_EQ(poll()["open"], false);
  EXPECT_EQ(chat_.matching(ofType("app", "view")).size(), 3u);
}

TEST_F(PollTest, ASecondQuestionWaitsForTheFirstToCloseThenReplacesIt) {
  session_->Message(ann_, ask("Pizza?", {"yes", "no"}));
  session_->Message(bob_, vote(0));
  // Bob's question is ignored while Pizza is open; after the close, his next question replaces it
  // with zero counts and makes him the asker.
  session_->Message(bob_, ask("Tea?", {"yes", "no"}));
  EXPECT_EQ(poll()["question"], "Pizza?");
  session_->Message(ann_, closeIt());
  session_->Message(bob_, ask("Tea?", {"hot", "iced"}));
  EXPECT_EQ(poll()["question"], "Tea?");
  EXPECT_EQ(poll()["counts"], Json({0, 0}));
  EXPECT_EQ(poll(bob_)["mine"], true);
}

TEST_F(PollTest, TheResultComesBackClosedInTheNextSession) {
  session_->Message(ann_, ask("Pizza?", {"yes", "no"}));
  session_->Message(bob_, vote(1));
  session_->Message(cy_, vote(1));
  // Stop keeps only question, options, asker and counts, so the reopened poll is closed and no one
  // has a choice.
  session_->Stop();
  EXPECT_EQ(
      Json::parse(*shelf_->Load("poll")),
      Json::parse(R"({"question":"Pizza?","options":["yes","no"],"by":"Ann","counts":[0,2]})"));
  session_ = start();
  Json again = poll(bob_);
  EXPECT_EQ(again["question"], "Pizza?");
  EXPECT_EQ(again["counts"], Json({0, 2}));
  EXPECT_EQ(again["open"], false);
  EXPECT_EQ(again["choice"], -1);
  EXPECT_EQ(again["mine"], false);
  // Asking is allowed again because the kept poll is closed.
  EXPECT_EQ(view(ann_)["canAsk"], true);
}

TEST_F(PollTest, KeepsNullBeforeAnyQuestion) {
  session_->Message(ann_, vote(0));  // marks the session dirty without a question
  session_->Stop();
  // The kept text is the JSON literal null.
  EXPECT_EQ(shelf_->Load("poll"), "null");
}

struct KeptCase {
  std::string name;
  std::string kept;
};

class PollKept : public PollTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(PollKept, AKeptStateOfTheWrongShapeLeavesItEmpty) {
  // The raw text goes on the shelf before the session starts and loads it.
  shelf_->put("poll", GetParam().kept);
  session_ = start();
  EXPECT_EQ(view(ann_), Json({{"canAsk", true}}));
}

// Cases: not JSON, not an object, one or seven options, counts of the wrong length, a negative or
// fractional count, a non-text option, an empty question and missing counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, PollKept,
    ::testing::Values(
        KeptCase{"not_json", "{question"}, KeptCase{"list", "[1,2]"},
        KeptCase{"one_option", R"({"question":"Q","options":["a"],"by":"A","counts":[1]})"},
        KeptCase{
            "seven_options",
            R"({"question":"Q","options":["1","2","3","4","5","6","7"],"by":"A","counts":[0,0,0,0,0,0,0]})"},
        KeptCase{"counts_short", R"({"question":"Q","options":["a","b"],"by":"A","counts":[1]})"},
        KeptCase{"negative_count",
                 R"({"question":"Q","options":["a","b"],"by":"A","counts":[1,-1]})"},
        KeptCase{"fraction_count",
                 R"({"question":"Q","options":["a","b"],"by":"A","counts":[1,0.5]})"},
        KeptCase{"option_not_text",
                 R"({"question":"Q","options":["a",2],"by":"A","counts":[1,0]})"},
        KeptCase{"empty_question",
                 R"({"question":"","options":["a","b"],"by":"A","counts":[1,0]})"},
        KeptCase{"no_counts", R"({"question":"Q","options":["a","b"],"by":"A"})"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fz::apps
