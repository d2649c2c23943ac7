// A Tiles game over real sockets, with the guest service in this process and in a boxed site
// process: two players and a watcher; the players join, start, and pass until the game ends.
// Every view each guest receives shows only their own rack.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "apps/live_hosting.h"

namespace fz {
namespace {

constexpr const char* kKey = "TilesLiveKey_012345678";

using test::GuestSocket;

class TilesLive : public test::LiveHostingTest {
 protected:
  std::unique_ptr<test::Hosting> host() { return LiveHostingTest::host(kKey); }
};

// Everything a guest has received of one session, kept as it is read.
struct Seen {
  std::vector<Json> views;
};

// The next view of session `id` for this guest that satisfies `want`, keeping every view read.
Json nextView(GuestSocket& guest, Seen& seen, int64_t id,
              const std::function<bool(const Json&)>& want) {
  for (int i = 0; i < 400; ++i) {
    Json message = guest.nextOf("app");
    if (message.is_null()) return nullptr;
    if (message.value("kind", "") != "view" || message["id"] != id) continue;
    seen.views.push_back(message["view"]);
    if (want(message["view"])) return message["view"];
  }
  return nullptr;
}

TEST_P(TilesLive, TwoPlayersPassToTheEndAndEachSeesOnlyTheirRack) {
  auto hosting = host();
  GuestSocket ann(hosting->port(), kKey), bob(hosting->port(), kKey), cy(hosting->port(), kKey);
  ASSERT_TRUE(ann.upgraded() && bob.upgraded() && cy.upgraded());
  for (GuestSocket* g : {&ann, &bob, &cy})
    g->nextOf("hello");
  ann.send({{"type", "join"}, {"name", "Ann"}});
  bob.send({{"type", "join"}, {"name", "Bob"}});
  cy.send({{"type", "join"}, {"name", "Cy"}});
  ann.send({{"type", "app_open"}, {"name", "tiles"}});
  Json opened = test::appsWhere(bob, "open");
  ASSERT_EQ(opened["op"], "open");
  int64_t id = opened["app"]["id"];
  EXPECT_EQ(opened["app"]["view"]["phase"], "lobby");

  std::map<std::string, Seen> seen;
  auto app = [&](const Json& fields) {
    Json message = fields;
    message["type"] = "app";
    message["id"] = id;
    return message;
  };
  ann.send(app({{"kind", "join"}}));
  bob.send(app({{"kind", "join"}}));
  ASSERT_FALSE(nextView(bob, seen["Bob"], id, [](const Json& v) {
                 return v["lobby"]["players"].size() == 2;
               }).is_null());
  bob.send(app({{"kind", "start"}}));
  Json annView = nextView(ann, seen["Ann"], id, [](const Json& v) { return v["phase"] == "play"; });
  Json bobView = nextView(bob, seen["Bob"], id, [](const Json& v) { return v["phase"] == "play"; });
  Json cyView = nextView(cy, seen["Cy"], id, [](const Json& v) { return v["phase"] == "play"; });
  ASSERT_FALSE(annView.is_null() || bobView.is_null() || cyView.is_null());
  std::string annRack = annView["rack"], bobRack = bobView["rack"];
  EXPECT_EQ(annRack.size(), 7u);
  EXPECT_EQ(bobRack.size(), 7u);
  EXPECT_EQ(cyView["rack"], "");
  EXPECT_NE(annView["mine"], bobView["mine"]);

  // A play out of turn and one of eight tiles change nothing; then four passes end it.
  GuestSocket* turn = annView["mine"] == true ? &ann : &bob;
  GuestSocket* other = turn == &ann ? &bob : &ann;
  other->send(app({{"kind", "pass"}}));
  Json eight = Json::array();
  for (int c = 0; c < 8; ++c)
    eight.push_back({{"r", 7}, {"c", c}, {"l", "A"}});
  turn->send(app({{"kind", "play"}, {"tiles", eight}}));
  for (int pass = 0; pass < 4; ++pass) {
    turn->send(app({{"kind", "pass"}}));
    // The next pass waits for the turn to move: the two sockets are not ordered.
    Seen& mine = seen[turn == &ann ? "Ann" : "Bob"];
    ASSERT_FALSE(
        nextView(*turn, mine, id, [](const Json& v) { return v["mine"] == false; }).is_null());
    std::swap(turn, other);
  }
  Json over = nextView(cy, seen["Cy"], id, [](const Json& v) { return v["phase"] == "over"; });
  ASSERT_FALSE(over.is_null());
  EXPECT_NE(over["last"].get<std::string>().find(" Game over: "), std::string::npos);
  EXPECT_EQ(over["grid"][7], "...............");
  for (auto [guest, name] : {std::pair{&ann, "Ann"}, std::pair{&bob, "Bob"}}) {
    const auto& views = seen[name].views;
    bool over =
        std::any_of(views.begin(), views.end(), [](const Json& v) { return v["phase"] == "over"; });
    if (!over)
      over = !nextView(*guest, seen[name], id, [](const Json& v) {
                return v["phase"] == "over";
              }).is_null();
    EXPECT_TRUE(over) << name;
  }

  for (const Json& v : seen["Ann"].views)
    if (v.contains("rack")) {
      EXPECT_EQ(v["rack"], annRack);
    }
  for (const Json& v : seen["Bob"].views)
    if (v.contains("rack")) {
      EXPECT_EQ(v["rack"], bobRack);
    }
  for (const Json& v : seen["Cy"].views)
    if (v.contains("rack")) {
      EXPECT_EQ(v["rack"], "");
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TilesLive, ::testing::Values("in_process", "site"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace fz
