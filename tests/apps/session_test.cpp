// A session: entries run under its lock, views go per viewer, kept state is saved at most
// every 2 s and once more at the stop, and nothing reaches the activity after it.
#include <gtest/gtest.h>

#include "apps/fakes.h"
#include "apps/session.h"

namespace fz::apps {
namespace {
using namespace test;

// A keeper that counts "add" commands and shows each viewer their own id.
class Counter : public Base, public Keeper {
 public:
  // Counter: "add" raises n and flags the room changed; "quiet" raises n without the flag, so only
  // the saving path sees it.
  explicit Counter(Room&) {}
  void Message(Room& room, const Viewer&, const Msg& msg) override {
    if (msg.Kind() == "add") {
      ++n;
      room.Changed();
    }
    if (msg.Kind() == "quiet") ++n;  // changes state without rebuilding views
  }
  void Tick(Room&, TimePoint) override { ++ticks; }
  Json View(const Viewer& viewer) override { return Json{{"n", n}, {"you", viewer.id}}; }
  Json Save() override { return Json{{"n", n}}; }
  // Takes "n" first and only then checks the rest, so a bad state leaves it half loaded.
  std::string Load(const std::string& bytes) override {
    Json kept = Json::parse(bytes, nullptr, false);
    if (!kept.is_object()) return "not json";
    n = kept.value("n", 0);
    if (kept.contains("bad")) return "bad state";
    return "";
  }
  int n = 0;
  int ticks = 0;
};

// The initializer puts nullptr where New goes, so New is filled in afterwards with a factory for a
// Counter.
Kind counterKind() {
  Kind kind{"counter", "Counter", "plus", false, "small", 1, nullptr, nullptr};
  kind.New = [](Room& room) { return std::make_unique<Counter>(room); };
  return kind;
}

// Viewer 2 has an empty name, so the tests show that a nameless viewer still gets views. Saves go
// to a fake shelf, time to a fake clock, and log lines to logged_.
class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    chat_.setViewers({{1, "Ann"}, {2, ""}});
    env_.shelf = shelf_;
    env_.now = clock_.fn();
    env_.log = [this](const std::string& line) { logged_.push_back(line); };
  }
  // Each session starts with Ann as the one who opened it, and the id can be set per test.
  std::shared_ptr<Session> start(int64_t id = 1) {
    return Start(kind_, id, "Ann", env_, chat_.send(), chat_.viewers());
  }
  Msg add() { return Msg(Json{{"type", "app"}, {"id", 1}, {"kind", "add"}}); }
  int shown(const Json& info) { return info["view"]["n"].get<int>(); }

  Kind kind_ = counterKind();
  FakeChat chat_;
  FakeClock clock_;
  std::shared_ptr<FakeShelf> shelf_ = std::make_shared<FakeShelf>();
  Env env_;
  std::vector<std::string> logged_;
};

// Info gives the kind's fields and the asking viewer's own view: Bob (id 2) sees you == 2.
TEST_F(SessionTest, InfoCarriesTheKindAndTheViewersOwnView) {
  auto session = start(7);
  Json info = session->Info({2, "Bob"});
  EXPECT_EQ(info["id"], 7);
  EXPECT_EQ(info["name"], "counter");
  EXPECT_EQ(info["script"], "counter");
  EXPECT_EQ(info["title"], "Counter");
  EXPECT_EQ(info["icon"], "plus");
  EXPECT_EQ(info["glass"], false);
  EXPECT_EQ(info["size"], "small");
  EXPECT_EQ(info["by"], "Ann");
  EXPECT_EQ(info["view"]["you"], 2);
}

// One "add" sends a view to each of the two viewers, in id order, each with its own id as you and
// n == 1.
TEST_F(SessionTest, AChangedRoomSendsEveryViewerTheirOwnView) {
  auto session = start(3);
  session->Message({1, "Ann"}, add());
  auto views = chat_.matching(ofType("app", "view"));
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].to, 1);
  EXPECT_EQ(views[0].message["view"]["you"], 1);
  EXPECT_EQ(views[1].to, 2);
  EXPECT_EQ(views[1].message["view"]["you"], 2);
  EXPECT_EQ(views[1].message["id"], 3);
  EXPECT_EQ(views[1].message["view"]["n"], 1);
}

// Shows even viewers their own view and puts odd ones in one group, counting the views built.
class Grouped : public Base {
 public:
  explicit Grouped(Room&) {}
  void Message(Room& room, const Viewer&, const Msg&) override { room.Changed(); }
  // built counts each call, so the test can see how many views were actually built.
  Json View(const Viewer& viewer) override {
    ++built;
    return Json{{"for", viewer.id}};
  }
  // Even ids form a group of one, and all odd ids share group -1.
  int64_t ViewGroup(const Viewer& viewer) override { return viewer.id % 2 == 0 ? viewer.id : -1; }
  int built = 0;
};

// For viewers 1 to 5 the views shown are {1,2,1,4,1}: 3 and 5 get the view built for 1, the first
// of group -1. So built is 3 (for 1, 2 and 4), and nameless viewer 4 still gets a view.
TEST_F(SessionTest, AViewGroupIsShownTheViewBuiltOnceForItsFirstViewer) {
  chat_.setViewers({{1, "Ann"}, {2, "Bob"}, {3, "Cy"}, {4, ""}, {5, "Dan"}});
  Grouped* grouped = nullptr;
  Kind kind = counterKind();
  kind.New = [&](Room& room) {
    auto made = std::make_unique<Grouped>(room);
    grouped = made.get();
    return made;
  };
  auto session = Start(kind, 1, "Ann", env_, chat_.send(), chat_.viewers());
  session->Message({1, "Ann"}, add());
  auto views = chat_.matching(ofType("app", "view"));
  ASSERT_EQ(views.size(), 5u);
  std::vector<int64_t> shown;
  for (const Sent& sent : views)
    shown.push_back(sent.message["view"]["for"].get<int64_t>());
  EXPECT_EQ(shown, (std::vector<int64_t>{1, 2, 1, 4, 1}));
  EXPECT_EQ(grouped->built, 3);
}

// Left sends nothing. Joined sends a view to each of the two listed viewers.
TEST_F(SessionTest, JoinedSendsEveryoneAFreshViewAndLeftSendsNothing) {
  auto session = start();
  session->Left({2, ""});
  EXPECT_TRUE(chat_.sent().empty());
  session->Joined({2, "Bob"});
  EXPECT_EQ(chat_.matching(ofType("app", "view")).size(), 2u);
}

TEST_F(SessionTest, LaterMessagesLeaveTheViewsToTheLastOne) {
  auto session = start();
  // Passing true holds back the views, so two held adds send nothing; the third add sends views
  // that already show n == 3.
  session->Message({1, "Ann"}, add(), true);
  session->Message({1, "Ann"}, add(), true);
  EXPECT_TRUE(chat_.sent().empty());
  session->Message({1, "Ann"}, add());
  auto views = chat_.matching(ofType("app", "view"));
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].message["view"]["n"], 3);
}

// Stop returns true only the first time. The second call neither writes again nor sends anything.
TEST_F(SessionTest, StoppingTwiceSavesOnceAndAnnouncesNothing) {
  auto session = start();
  session->Message({1, "Ann"}, add());
  chat_.clear();
  EXPECT_TRUE(session->Stop());
  EXPECT_FALSE(session->Stop());
  EXPECT_EQ(shelf_->writes(), 1);
  EXPECT_TRUE(chat_.sent().empty());
}

// After Stop, messages, joins and ticks are all ignored: n stays 0 and, with nothing changed, the
// shelf is not written.
TEST_F(SessionTest, NothingReachesTheActivityAfterTheStop) {
  auto session = start();
  session->Stop();
  session->Message({1, "Ann"}, add());
  session->Joined({3, "Cy"});
  session->Tick();
  EXPECT_TRUE(chat_.sent().empty());
  EXPECT_EQ(shown(session->Info({1, "Ann"})), 0);
  EXPECT_EQ(shelf_->writes(), 0);  // nothing changed, nothing written
}

// State is kept per kind, so session 2 starts at n == 2 from session 1's final save.
TEST_F(SessionTest, TheNextSessionOfAKindStartsFromWhatTheLastKept) {
  auto first = start(1);
  first->Message({1, "Ann"}, add());
  first->Message({1, "Ann"}, add());
  first->Stop();
  auto second = start(2);
  EXPECT_EQ(shown(second->Info({1, "Ann"})), 2);
}

// {"n":41,"bad":true} makes Load set n to 41 and then fail, yet the view shows 0, so a failed load
// leaves a fresh activity and logs one line. Unparsable text also gives 0, and a good state loads
// 41.
TEST_F(SessionTest, AKeptStateThatFailsToLoadLeavesTheActivityAsNew) {
  shelf_->put("counter", R"({"n":41,"bad":true})");
  EXPECT_EQ(shown(start()->Info({1, "Ann"})), 0);
  EXPECT_EQ(logged_.size(), 1u);
  shelf_->put("counter", "not json at all");
  EXPECT_EQ(shown(start()->Info({1, "Ann"})), 0);
  shelf_->put("counter", R"({"n":41})");
  EXPECT_EQ(shown(start()->Info({1, "Ann"})), 41);
}

// 100 quiet messages 10 ms apart take 1 s, under the 2 s gap, so nothing is written. Then 24 ticks
// of 250 ms (6 s) write once, even though "quiet" never flags the room. With nothing new after
// that, Stop writes nothing. Over a busy 10 s the writes land between 4 and 6 (10/2+1).
TEST_F(SessionTest, AHundredMessagesInOneSecondWriteOnceEveryTwoSecondsAndAtTheStop) {
  auto session = start();
  for (int i = 0; i < 100; ++i) {
    session->Message({1, "Ann"}, Msg(Json{{"kind", "quiet"}}));
    clock_.advance(10ms);
  }
  EXPECT_EQ(shelf_->writes(), 0);  // the first 2 s since the start have not passed
  for (int i = 0; i < 24; ++i) {   // 6 s of clock ticks
    clock_.advance(250ms);
    session->Tick();
  }
  EXPECT_EQ(shelf_->writes(), 1);  // nothing changed after the one write
  session->Stop();
  EXPECT_EQ(shelf_->writes(), 1);

  auto busy = start(2);
  int writesBefore = shelf_->writes();
  for (int second = 0; second < 10; ++second) {
    for (int i = 0; i < 100; ++i) {
      busy->Message({1, "Ann"}, Msg(Json{{"kind", "quiet"}}));
      clock_.advance(10ms);
    }
  }
  busy->Stop();
  EXPECT_LE(shelf_->writes() - writesBefore, 10 / 2 + 1);
  EXPECT_GE(shelf_->writes() - writesBefore, 4);
}

// After 2.1 s the failed write is tried once, and a Tick right after is not yet due. Another 2.1 s
// retries it with no new change, and the failure is logged only once. Stop then writes with the
// shelf working, so session 2 sees n == 1.
TEST_F(SessionTest, AFailedStoreStaysDirtyRetriesAndLogsOnce) {
  auto session = start();
  shelf_->fail(true);
  session->Message({1, "Ann"}, add());
  clock_.advance(2100ms);
  session->Tick();
  EXPECT_EQ(shelf_->attempts(), 1);
  session->Tick();  // not due again yet
  EXPECT_EQ(shelf_->attempts(), 1);
  clock_.advance(2100ms);
  session->Tick();  // retried, though nothing new changed
  EXPECT_EQ(shelf_->attempts(), 2);
  EXPECT_EQ(logged_.size(), 1u);
  shelf_->fail(false);
  session->Stop();  // and retried once more at the stop
  EXPECT_EQ(shelf_->writes(), 1);
  EXPECT_EQ(shown(start(2)->Info({1, "Ann"})), 1);
}

}  // namespace
}  // namespace fz::apps
