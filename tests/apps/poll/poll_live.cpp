// Polls over real sockets, with the guest service in this process and in a boxed site
// process: two guests open a poll, ask, vote and close it, then open another and leave its
// question open; after hosting starts again with the same party file, the reopened poll shows
// the result kept as hosting ended.
#include <gtest/gtest.h>

#include <memory>

#include "apps/live_hosting.h"

namespace fz {
namespace {

constexpr const char* kKey = "PollLiveKey_0123456789";

using test::appsWhere;
using test::GuestSocket;
using test::systemWhere;
using test::viewWhere;

class PollLive : public test::LiveHostingTest {
 protected:
  std::unique_ptr<test::Hosting> host() { return LiveHostingTest::host(kKey); }
};

TEST_P(PollLive, TwoGuestsPollAndTheResultOutlivesTheHosting) {
  {
    auto hosting = host();
    GuestSocket ann(hosting->port(), kKey);
    GuestSocket bob(hosting->port(), kKey);
    ASSERT_TRUE(ann.upgraded() && bob.upgraded());
    Json hello = ann.nextOf("hello");
    EXPECT_EQ(hello["apps"], Json::array());
    EXPECT_EQ(hello["appsMax"], 8);
    bool listsPoll = false;
    for (const Json& kind : hello["kinds"])
      listsPoll = listsPoll || kind["name"] == "poll";
    EXPECT_TRUE(listsPoll);
    bob.nextOf("hello");
    ann.send({{"type", "join"}, {"name", "Ann"}});
    bob.send({{"type", "join"}, {"name", "Bob"}});
    systemWhere(ann, "Bob joined");

    ann.send({{"type", "app_open"}, {"name", "poll"}});
    Json opened = bob.nextOf("apps");
    ASSERT_EQ(opened["op"], "open");
    int64_t id = opened["app"]["id"];
    EXPECT_EQ(opened["app"]["by"], "Ann");
    EXPECT_EQ(opened["app"]["script"], "poll");
    EXPECT_EQ(opened["app"]["view"]["canAsk"], true);
    EXPECT_FALSE(systemWhere(bob, "Ann opened Polls").is_null());

    ann.send({{"type", "app"},
              {"id", id},
              {"kind", "ask"},
              {"question", "Pizza tonight?"},
              {"options", {"yes", "no", ""}}});
    Json asked = viewWhere(bob, id, [](const Json& v) { return v.contains("poll"); });
    ASSERT_FALSE(asked.is_null());
    EXPECT_EQ(asked["poll"]["options"], Json({"yes", "no"}));
    EXPECT_EQ(asked["poll"]["mine"], false);

    bob.send({{"type", "app"}, {"id", id}, {"kind", "vote"}, {"i", 1}});
    ann.send({{"type", "app"}, {"id", id}, {"kind", "vote"}, {"i", 1}});
    Json voted = viewWhere(bob, id, [](const Json& v) {
      return v["poll"]["counts"] == Json({0, 2});
    });
    ASSERT_FALSE(voted.is_null());
    EXPECT_EQ(voted["poll"]["choice"], 1);

    ann.send({{"type", "app"}, {"id", id}, {"kind", "close"}});
    EXPECT_FALSE(
        viewWhere(bob, id, [](const Json& v) { return v["poll"]["open"] == false; }).is_null());
    bob.send({{"type", "app_close"}, {"id", id}});
    Json closed = appsWhere(ann, "close");
    EXPECT_EQ(closed, (Json{{"type", "apps"}, {"op", "close"}, {"id", id}}));
    EXPECT_FALSE(systemWhere(ann, "Bob closed Polls").is_null());

    // Opened again, the poll shows what the closed one kept. A new question is still open,
    // and has one vote, when hosting ends.
    // (A third guest opens it: opening and closing are taken once a second per guest.)
    GuestSocket dee(hosting->port(), kKey);
    dee.nextOf("hello");
    dee.send({{"type", "app_open"}, {"name", "poll"}});
    Json again = appsWhere(ann, "open");
    ASSERT_EQ(again["op"], "open");
    int64_t second = again["app"]["id"];
    EXPECT_EQ(second, id + 1);
    EXPECT_EQ(again["app"]["view"]["poll"]["question"], "Pizza tonight?");
    EXPECT_EQ(again["app"]["view"]["poll"]["counts"], Json({0, 2}));
    bob.send({{"type", "app"},
              {"id", second},
              {"kind", "ask"},
              {"question", "Tea or coffee?"},
              {"options", {"tea", "coffee"}}});
    EXPECT_FALSE(viewWhere(ann, second, [](const Json& v) {
                   return v.contains("poll") && v["poll"]["question"] == "Tea or coffee?";
                 }).is_null());
    ann.send({{"type", "app"}, {"id", second}, {"kind", "vote"}, {"i", 0}});
    EXPECT_FALSE(viewWhere(ann, second, [](const Json& v) {
                   return v.contains("poll") && v["poll"]["counts"] == Json({1, 0});
                 }).is_null());
  }
  // Hosting starts again: the open poll was kept as hosting ended, without a word to anyone.
  auto hosting = host();
  GuestSocket cy(hosting->port(), kKey);
  Json hello = cy.nextOf("hello");
  EXPECT_EQ(hello["apps"], Json::array());
  cy.send({{"type", "join"}, {"name", "Cy"}});
  cy.send({{"type", "app_open"}, {"name", "poll"}});
  Json reopened = cy.nextOf("apps");
  ASSERT_EQ(reopened["op"], "open");
  EXPECT_EQ(reopened["app"]["id"], 1);  // a new hosting session numbers afresh
  Json kept = reopened["app"]["view"]["poll"];
  EXPECT_EQ(kept["question"], "Tea or coffee?");
  EXPECT_EQ(kept["counts"], Json({1, 0}));
  EXPECT_EQ(kept["by"], "Bob");
  EXPECT_EQ(kept["open"], false);
  EXPECT_EQ(kept["choice"], -1);
}

INSTANTIATE_TEST_SUITE_P(Modes, PollLive, ::testing::Values("in_process", "site"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace fz
