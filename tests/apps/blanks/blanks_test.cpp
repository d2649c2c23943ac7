// Blanks: the prompts and their order, writing, voting and counting, through a room with a
// fixed seed and a clock the test moves, with one, three and twelve players.
#include <gtest/gtest.h>

#include <set>

#include "apps/blanks/blanks.h"
#include "apps/blanks/prompts.h"
#include "apps/game_room.h"

namespace fz::apps {
namespace {
using namespace test;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(BlanksPrompts, AreFortyDistinctPromptsWithABlank) {
  std::set<std::string_view> distinct(blanks::prompts().begin(), blanks::prompts().end());
  EXPECT_EQ(distinct.size(), 40u);
  for (std::string_view prompt : blanks::prompts())
    EXPECT_NE(prompt.find("___"), std::string_view::npos) << prompt;
  // Pins the prompt at index 8, so any reordering of the list shows up here.
  EXPECT_EQ(blanks::prompts()[8], "Coming soon to a theater near you: ___: The Musical.");
}

class BlanksGame : public ::testing::Test {
 protected:
  // anon_ has an empty name; the tests show such a guest's answers are ignored.
  BlanksGame() : game_(room_.room) { room_.chat.setViewers({ann_, bob_, cy_, anon_}); }
  Json view(const Viewer& v) { return game_.View(v); }
  void answer(const Viewer& v, const Json& text) {
    game_.Message(room_.room, v, command("answer", {{"text", text}}));
  }
  void vote(const Viewer& v, const Json& i) {
    game_.Message(room_.room, v, command("vote", {{"i", i}}));
  }
  void wait(seconds span) { room_.wait(game_, span); }
  // The entry index of an author's answer, read from their own view.
  int entryOf(const Viewer& v) {
    Json entries = view(v)["entries"];
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i]["yours"] == true) return int(i);
    return -1;
  }

  const Viewer ann_{1, "Ann"}, bob_{2, "Bob"}, cy_{3, "Cy"}, anon_{4, ""};
  // The fixed seed fixes the shuffled prompt order and the order of entries in each vote.
  GameRoom room_{11};
  Blanks game_;
};

TEST_F(BlanksGame, OpensWritingTheFirstShuffledPrompt) {
  Json v = view(ann_);
  EXPECT_EQ(v["phase"], "write");
  // Writing opens with 60 seconds.
  EXPECT_EQ(v["left"], 60);
  EXPECT_EQ(v["answered"], 0);
  EXPECT_EQ(v["mine"], "");
  EXPECT_FALSE(v.contains("entries"));
  const auto& all = blanks::prompts();
  EXPECT_NE(std::find(all.begin(), all.end(), v["prompt"].get<std::string>()), all.end());
}

TEST_F(BlanksGame, WithOnePlayerOneAnswerGoesToAVoteNobodyCanCast) {
  // Leading and trailing blanks are trimmed from the stored answer.
  answer(ann_, "  a nap  ");
  EXPECT_EQ(view(ann_)["mine"], "a nap");
  EXPECT_EQ(view(ann_)["left"], 5) << "everyone has answered";
  wait(seconds(5));
  Json v = view(ann_);
  EXPECT_EQ(v["phase"], "vote");
  EXPECT_EQ(v["entries"], Json::parse(R"([{"text":"a nap","yours":true}])"));
  // A choice of -1 means no vote.
  EXPECT_EQ(v["choice"], -1);
  vote(ann_, 0);
  EXPECT_EQ(view(ann_)["choice"], -1) << "one's own entry is refused";
  // The vote lasts 30 seconds, then results show for 10 seconds before the next prompt.
  wait(seconds(30));
  v = view(ann_);
  EXPECT_EQ(v["phase"], "results");
  EXPECT_EQ(v["entries"][0]["votes"], 0);
  EXPECT_EQ(v["entries"][0]["name"], "Ann");
  EXPECT_EQ(v["board"][0]["score"], 0);
  wait(seconds(10));
  EXPECT_EQ(view(ann_)["phase"], "write");
  EXPECT_FALSE(view(ann_).contains("entries"));
}

TEST_F(BlanksGame, WaitsThirtySecondsMoreWhileAnswersAreShort) {
  wait(seconds(60));
  EXPECT_EQ(view(ann_)["phase"], "write") << "no answers at all";
  // With no answers after 60 seconds, writing is extended by 30 seconds rather than moving on.
  EXPECT_EQ(view(ann_)["left"], 30);
  answer(ann_, "popcorn");
  answer(bob_, "");  // empty: ignored, but Bob now plays
  wait(seconds(30));
  // After another 30 seconds writing continues, since only one of two players has answered.
  EXPECT_EQ(view(ann_)["phase"], "write") << "one answer among two players";
  answer(bob_, "nachos");
  wait(seconds(5));
  EXPECT_EQ(view(ann_)["phase"], "vote");
}

TEST_F(BlanksGame, ThreePlayersAnswerVoteAndScoreWithoutSeeingAuthorsEarly) {
  for (const Viewer& v : {ann_, bob_, cy_})
    vote(v, 0);  // out of phase, but any command from a named guest makes them a player
  answer(ann_, "a <b>nap</b>");
  // The explicit length of 9 keeps every byte, so the results can show the text returned byte for
  // byte.
  answer(bob_, std::string("\u202Ejelly\x07", 9));
  // The clock moves without a tick; left is read as 60 minus 4, which is 56.
  room_.clock.advance(milliseconds(4000));
  EXPECT_EQ(view(cy_)["answered"], 2);
  EXPECT_EQ(view(cy_)["left"], 56);
  answer(cy_, "soup");
  EXPECT_EQ(view(cy_)["left"], 5) << "all three answered within ten seconds";
  answer(anon_, "ignored");
  // The unnamed guest's answer is not counted, so three stay answered.
  EXPECT_EQ(view(cy_)["answered"], 3);
  wait(seconds(5));
  ASSERT_EQ(view(ann_)["phase"], "vote");
  for (const Viewer& v : {ann_, bob_, cy_}) {
    Json entries = view(v)["entries"];
    ASSERT_EQ(entries.size(), 3u);
    for (const Json& entry : entries) {
      EXPECT_FALSE(entry.contains("name")) << "authors stay hidden during the vote";
      EXPECT_FALSE(entry.contains("votes"));
    }
  }
  int annEntry = entryOf(ann_), bobEntry = entryOf(bob_), cyEntry = entryOf(cy_);
  // Negative, fractional, string, out of range (3 of 3 entries) and null indices are each ignored.
  for (const Json& bad : {Json(-1), Json(3.5), Json("2"), Json(3), Json(nullptr)})
    vote(bob_, bad);
  vote(bob_, bobEntry);
  EXPECT_EQ(view(bob_)["choice"], -1);
  vote(bob_, annEntry);
  vote(cy_, bobEntry);
  vote(cy_, annEntry);  // replaces the vote for Bob
  EXPECT_EQ(view(cy_)["choice"], annEntry);
  // Two of three have voted, so the vote keeps its full 30 seconds.
  EXPECT_EQ(view(ann_)["left"], 30);
  vote(ann_, cyEntry);
  EXPECT_EQ(view(ann_)["left"], 5) << "everyone voted";
  wait(seconds(5));
  Json v = view(bob_);
  EXPECT_EQ(v["phase"], "results");
  // Bob and Cy voted for Ann (2) and Ann for Cy (1). The board lists players by score, highest
  // first.
  EXPECT_EQ(v["entries"][annEntry]["votes"], 2);
  EXPECT_EQ(v["entries"][annEntry]["name"], "Ann");
  EXPECT_EQ(v["entries"][bobEntry]["text"], std::string("\u202Ejelly\x07", 9));
  EXPECT_EQ(v["board"],
            Json::parse(R"([{"id":1,"name":"Ann","score":2},{"id":3,"name":"Cy","score":1},
                            {"id":2,"name":"Bob","score":0}])"));
}

TEST_F(BlanksGame, ALeaverIsNoLongerWaitedForNorScored) {
  answer(ann_, "one");
  answer(bob_, "two");
  answer(cy_, "three");
  // Cy leaves during writing, before the vote begins.
  game_.Left(room_.room, cy_);
  wait(seconds(5));
  EXPECT_EQ(view(ann_)["entries"].size(), 2u) << "the leaver's answer is withdrawn";
  vote(ann_, entryOf(bob_));
  // Bob leaves during the vote; Ann, the only one left, has voted already.
  game_.Left(room_.room, bob_);
  EXPECT_EQ(view(ann_)["left"], 5) << "everyone who stayed has voted";
  EXPECT_EQ(view(ann_)["entries"].size(), 2u) << "entries in the vote stay";
  wait(seconds(5));
  // The leavers drop off the board, and Ann scores 0 because her only voter was Cy, who left
  // before voting.
  EXPECT_EQ(view(ann_)["board"], Json::parse(R"([{"id":1,"name":"Ann","score":0}])"));
}

TEST_F(BlanksGame, AVoteForTheTwelfthEntryCounts) {
  std::vector<Viewer> twelve;
  for (int64_t id = 1; id <= 12; ++id)
    twelve.push_back({id, "P" + std::to_string(id)});
  for (const Viewer& v : twelve)
    answer(v, "answer " + v.name);
  wait(seconds(5));
  ASSERT_EQ(view(twelve[0])["entries"].size(), 12u);
  // One's own entry is refused, so the voter is someone who did not write entry 11.
  const Viewer& voter = entryOf(twelve[0]) == 11 ? twelve[1] : twelve[0];
  vote(voter, 11);
  EXPECT_EQ(view(voter)["choice"], 11);
  // Index 12 is past the last of twelve entries; the choice stays 11.
  vote(voter, 12);
  EXPECT_EQ(view(voter)["choice"], 11);
}

TEST_F(BlanksGame, PromptsComeRoundAgainInTheSameOrderAfterForty) {
  std::vector<std::string> seen;
  // Each round runs 5 + 30 + 10 seconds with one answer from Ann.
  for (int round = 0; round < 80; ++round) {
    seen.push_back(view(ann_)["prompt"]);
    answer(ann_, "x");
    wait(seconds(5));   // to the vote
    wait(seconds(30));  // to the results
    wait(seconds(10));  // to the next round
  }
  std::set<std::string> distinct(seen.begin(), seen.begin() + 40);
  EXPECT_EQ(distinct.size(), 40u);
  // The second forty prompts repeat the first forty in order: the shuffle is not redrawn.
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(seen[i], seen[i + 40]);
}

}  // namespace
}  // namespace fz::apps
