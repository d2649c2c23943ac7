// The activity host: opening and closing for everyone, the limit of eight, ids never reused,
// the greeting, routing commands, and a silent end.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "apps/app_host.h"
#include "apps/fakes.h"
#include "apps/registry.h"

namespace fz::apps {
namespace {
using namespace test;

Json openMsg(const std::string& name) {
  return Json{{"type", "app_open"}, {"name", name}};
}
Json closeMsg(const Json& id) {
  return Json{{"type", "app_close"}, {"id", id}};
}
Json askMsg(int64_t id) {
  return Json{{"type", "app"},
              {"id", id},
              {"kind", "ask"},
              {"question", "Pizza?"},
              {"options", {"yes", "no"}}};
}

// Two named viewers share the chat. The shelf is shared with the host, so a test can read what a
// session stored.
class AppHostTest : public ::testing::Test {
 protected:
  AppHostTest() {
    chat_.setViewers({ann_, bob_});
    env_.shelf = shelf_;
    host_ = std::make_unique<AppHost>(chat_.wires(), env_);
  }
  // Opens a poll as `who` and waits until everyone has been told.
  int64_t open(const Viewer& who) {
    // An open sends one "apps" message to each of the two viewers, so this waits for two more than
    // before. It returns the id from the last one, or 0 if none came.
    size_t before = chat_.matching(ofType("apps")).size();
    host_->control(who, openMsg("poll"));
    auto opened = chat_.waitFor(before + 2, ofType("apps"));
    EXPECT_EQ(opened.size(), before + 2);
    return opened.empty() ? 0 : opened.back().message["app"]["id"].get<int64_t>();
  }
  std::vector<int64_t> openIds() {
    std::vector<int64_t> ids;
    // Ids come in the order sessions() lists them.
    for (const auto& session : host_->sessions())
      ids.push_back(session->ID());
    return ids;
  }

  Viewer ann_{1, "Ann"};
  Viewer bob_{2, "Bob"};
  Viewer nameless_{3, ""};
  FakeChat chat_;
  std::shared_ptr<FakeShelf> shelf_ = std::make_shared<FakeShelf>();
  Env env_;
  std::unique_ptr<AppHost> host_;
};

TEST_F(AppHostTest, OpensForEveryoneWithTheirOwnInfoAndAnnouncesANamedOpener) {
  // The first session gets id 1, and each viewer receives a separate open message with its own
  // view.
  int64_t id = open(ann_);
  EXPECT_EQ(id, 1);
  auto opened = chat_.matching(ofType("apps"));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].to, 1);
  EXPECT_EQ(opened[1].to, 2);
  EXPECT_EQ(opened[0].message["op"], "open");
  EXPECT_EQ(opened[0].message["app"]["by"], "Ann");
  EXPECT_EQ(opened[0].message["app"]["title"], "Polls");
  EXPECT_EQ(opened[0].message["app"]["view"]["canAsk"], true);
  auto lines = chat_.waitFor(1, systemLine());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message["text"], "Ann opened Polls");
}

TEST_F(AppHostTest, NineOpensMakeEightAndANewIdFollowsAClose) {
  // Ids 1 to 8 fill the limit, and the ninth open is refused.
  for (int i = 1; i <= 8; ++i)
    EXPECT_EQ(open(Viewer{i, "G" + std::to_string(i)}), i);
  host_->control(Viewer{9, "G9"}, openMsg("poll"));
  EXPECT_EQ(host_->count(), 8);
  EXPECT_EQ(openIds(), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  chat_.clear();
  host_->control(ann_, closeMsg(3));
  EXPECT_EQ(chat_.waitFor(1, [](const Sent& s) { return s.message.value("op", "") == "close"; })
                .at(0)
                .message["id"],
            3);
  // After id 3 is closed, the next session gets 9: ids are not reused.
  EXPECT_EQ(open(ann_), 9);
  EXPECT_EQ(openIds(), (std::vector<int64_t>{1, 2, 4, 5, 6, 7, 8, 9}));
}

TEST_F(AppHostTest, AnUnnamedGuestOpensSilentlyAndClosesAsSomeone) {
  // An unnamed opener is announced by no system line, so the only line awaited is the close, which
  // names "Someone".
  int64_t id = open(nameless_);
  EXPECT_EQ(chat_.matching(ofType("apps"))[0].message["app"]["by"], "");
  host_->control(nameless_, closeMsg(id));
  auto lines = chat_.waitFor(1, systemLine());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message["text"], "Someone closed Polls");
  EXPECT_TRUE(host_->sessions().empty());
}

TEST_F(AppHostTest, RefusesBadOpensAndClosesWithoutAWord) {
  int64_t id = open(ann_);
  chat_.waitFor(1, systemLine());
  chat_.clear();
  // Covers an unknown name, a different case, a path, an overlong name, non-string and missing
  // names, and close ids that are strings, negative, huge doubles, unknown, zero, null, an array
  // or the largest 64-bit value, plus a message that is not an object.
  std::vector<Json> bad = {openMsg("office"),
                           openMsg("Poll"),
                           openMsg("../poll"),
                           openMsg(std::string(10000, 'p')),
                           Json{{"type", "app_open"}, {"name", 5}},
                           Json{{"type", "app_open"}},
                           Json{{"type", "app_open"}, {"name", {"poll"}}},
                           closeMsg("1"),
                           closeMsg(-1),
                           closeMsg(1e300),
                           closeMsg(-1e300),
                           closeMsg(99),
                           closeMsg(0),
                           closeMsg(nullptr),
                           closeMsg(Json::array({1})),
                           Json{{"type", "app_close"}, {"id", 18446744073709551615ULL}},
                           Json::array({"app_open", "poll"})};
  for (const Json& message : bad)
    host_->control(ann_, message);
  EXPECT_EQ(host_->count(), 1);
  EXPECT_EQ(openIds(), std::vector<int64_t>{id});
  // None of the bad requests changes a session or sends a single message.
  EXPECT_TRUE(chat_.sent().empty());
}

TEST_F(AppHostTest, RoutesCommandsOnlyByTheNumberOfAnOpenSession) {
  // Opens and closes a session so that id 1 is a stale id while id 2 is open.
  int64_t closedId = open(ann_);
  host_->control(ann_, closeMsg(closedId));
  chat_.waitFor(1, [](const Sent& s) { return s.message.value("op", "") == "close"; });
  int64_t id = open(ann_);
  ASSERT_EQ(id, 2);
  chat_.clear();
  for (const Json& badId : {Json("2"), Json(-2), Json(1e300), Json(-1e300), Json(99), Json(nullptr),
                            Json(closedId), Json(18446744073709551615ULL), Json::object()}) {
    // Every copy asks "bad"; if any reached session 2, its poll would be set first.
    Json ask = askMsg(0);
    ask["id"] = badId;
    ask["question"] = "bad";
    host_->message(ann_, ask);
  }
  host_->message(ann_, askMsg(id));
  auto views = chat_.waitFor(2, ofType("app", "view"));
  ASSERT_EQ(views.size(), 2u);
  // Had any bad command got through, its poll would still be open and this one refused.
  EXPECT_EQ(views[0].message["id"], id);
  EXPECT_EQ(views[0].message["view"]["poll"]["question"], "Pizza?");
}

TEST_F(AppHostTest, GreetsWithEveryOpenSessionInIdOrderAndTheKinds) {
  open(ann_);
  open(bob_);
  open(ann_);
  // Bob asks in the second of three sessions, so that session's view holds his poll.
  host_->message(bob_, askMsg(2));
  chat_.waitFor(2, ofType("app", "view"));
  // Greets a new unnamed viewer with id 4. Sessions come in id order, and mine is false for this
  // viewer but true for Bob, who asked.
  Json hello = host_->hello(Viewer{4, ""});
  ASSERT_EQ(hello["apps"].size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(hello["apps"][i]["id"], i + 1);
  EXPECT_EQ(hello["apps"][1]["by"], "Bob");
  EXPECT_EQ(hello["apps"][1]["view"]["poll"]["question"], "Pizza?");
  EXPECT_EQ(hello["apps"][1]["view"]["poll"]["mine"], false);
  EXPECT_EQ(host_->hello(bob_)["apps"][1]["view"]["poll"]["mine"], true);
  // Every kind of the registry, in its order; each as the picker needs it.
  ASSERT_EQ(hello["kinds"].size(), kinds().size());
  for (size_t i = 0; i < kinds().size(); ++i)
    EXPECT_EQ(hello["kinds"][i]["name"], kinds()[i].Name);
  Json poll;
  for (const Json& kind : hello["kinds"])
    if (kind["name"] == "poll") poll = kind;
  EXPECT_EQ(poll, Json::parse(R"({"name":"poll","title":"Polls","icon":"chart-column","min":1})"));
  EXPECT_EQ(hello["appsMax"], 8);
}

TEST_F(AppHostTest, ANewNameGivesEveryoneAFreshView) {
  open(ann_);
  open(ann_);
  chat_.clear();
  chat_.setViewers({ann_, Viewer{2, "Bobby"}});
  // A renamed viewer sends a fresh view of each of the two sessions to each of the two viewers,
  // four in all.
  host_->joined(Viewer{2, "Bobby"});
  auto views = chat_.waitFor(4, ofType("app", "view"));
  ASSERT_EQ(views.size(), 4u);
  std::set<std::pair<int64_t, int64_t>> got;  // session, viewer
  for (const Sent& view : views) {
    got.emplace(view.message["id"].get<int64_t>(), view.to);
    if (view.to == 2) {
      EXPECT_EQ(view.message["view"]["canAsk"], true);
    }
  }
  EXPECT_EQ(got, (std::set<std::pair<int64_t, int64_t>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}}));
}

TEST_F(AppHostTest, TheEndOfThePartyStopsAndKeepsEverySessionSilently) {
  int64_t id = open(ann_);
  host_->message(ann_, askMsg(id));
  chat_.waitFor(2, ofType("app", "view"));
  chat_.clear();
  // closeAll sends nothing and leaves no session. It saves the poll's state to the shelf under
  // "poll", and later opens are refused.
  host_->closeAll();
  EXPECT_TRUE(chat_.sent().empty());
  EXPECT_TRUE(host_->sessions().empty());
  auto kept = shelf_->Load("poll");
  ASSERT_TRUE(kept);
  EXPECT_EQ(Json::parse(*kept)["question"], "Pizza?");
  host_->control(ann_, openMsg("poll"));
  EXPECT_EQ(host_->count(), 0);
}

TEST_F(AppHostTest, GuestsRacingForTheLastPlaceOpenOneSession) {
  for (int i = 0; i < 7; ++i)
    open(ann_);
  std::vector<std::thread> racers;
  std::atomic<bool> go{false};
  for (int i = 0; i < 16; ++i) {
    racers.emplace_back([&, i] {
      // Each thread spins until go is set, so all sixteen call control at close to the same
      // moment.
      while (!go)
        std::this_thread::yield();
      host_->control(Viewer{10 + i, "R"}, openMsg("poll"));
    });
  }
  go = true;
  for (auto& racer : racers)
    racer.join();
  EXPECT_EQ(host_->count(), 8);
  // Eight opens to two viewers each make 16 messages; waiting for them before closeAll ensures all
  // have arrived.
  chat_.waitFor(16, ofType("apps"));
  host_->closeAll();
  EXPECT_EQ(chat_.matching(ofType("apps")).size(), 16u);  // eight opens, to two guests each
}

TEST_F(AppHostTest, DropsADeeplyNestedCommandBeforeCopyingIt) {
  int64_t id = open(ann_);
  // 100000 nested brackets. The host drops this command, so the poll is still open for the real
  // ask that follows.
  std::string deep = R"({"type":"app","id":1,"kind":"ask","question":"deep","options":)" +
                     std::string(100000, '[') + std::string(100000, ']') + "}";
  Json message = Json::parse(deep);
  host_->message(ann_, message);
  host_->message(ann_, askMsg(id));
  auto views = chat_.waitFor(2, ofType("app", "view"));
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].message["view"]["poll"]["question"], "Pizza?");
}

TEST(NestsAtMost, CountsListsAndObjects) {
  // A scalar nests 0 deep and each list or object adds one: {"a":[1,2]} is 2 deep, and an inner
  // [2] makes it 3.
  EXPECT_TRUE(nestsAtMost(Json(5), 0));
  EXPECT_FALSE(nestsAtMost(Json::object(), 0));
  EXPECT_TRUE(nestsAtMost(Json::parse(R"({"a":[1,2]})"), 2));
  EXPECT_FALSE(nestsAtMost(Json::parse(R"({"a":[1,[2]]})"), 2));
  EXPECT_TRUE(nestsAtMost(Json::parse(R"({"a":[1,[2]]})"), 3));
}

}  // namespace
}  // namespace fz::apps
