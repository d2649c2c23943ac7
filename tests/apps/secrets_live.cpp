// The hidden parts of Werewolf and Spies over real sockets, in this process and in a boxed
// site: five Werewolf players through a night to dawn, four Spies players through a turn, a
// watcher and a guest who takes a wolf's name. Every frame each guest receives, the greeting
// included, is recorded and checked against who may know what: a role, a night ballot, a look or a
// hidden colour reaching a wrong guest fails the test.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>

#include "apps/live_hosting.h"

namespace fz {
namespace {

constexpr const char* kKey = "SecretsLiveKey_0123456789";

using test::GuestSocket;

// A guest that keeps every frame it reads.
class Recorded {
 public:
  Recorded(uint16_t port, std::string name) : socket(port, kKey), name(std::move(name)) {}

  // Reads until a frame satisfies `want`, keeping all; null when none comes in time.
  Json until(const std::function<bool(const Json&)>& want,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    for (int i = 0; i < 2000; ++i) {
      Json frame = socket.next(timeout);
      if (frame.is_null()) return nullptr;
      frames.push_back(frame);
      if (want(frame)) return frame;
    }
    return nullptr;
  }
  // The next view of session `id` satisfying `want`.
  Json viewOf(int64_t id, const std::function<bool(const Json&)>& want,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    Json frame = until(
        [&](const Json& f) {
          return f.value("type", "") == "app" && f.value("kind", "") == "view" && f["id"] == id &&
                 want(f["view"]);
        },
        timeout);
    return frame.is_null() ? frame : frame["view"];
  }
  // Reads whatever is still on its way.
  void drain() {
    for (Json frame = socket.next(std::chrono::milliseconds(500)); !frame.is_null();
         frame = socket.next(std::chrono::milliseconds(500)))
      frames.push_back(frame);
  }
  void send(Json message) { socket.send(message); }
  void app(int64_t id, const std::string& kind, Json fields = Json::object()) {
    fields["type"] = "app";
    fields["id"] = id;
    fields["kind"] = kind;
    socket.send(fields);
  }

  GuestSocket socket;
  std::string name;
  int64_t viewerId = 0;
  std::vector<Json> frames;
};

// Every view of session `id` in a frame: a view message, an opened window, or the greeting's
// list of open windows.
std::vector<Json> viewsIn(const Json& frame, int64_t id) {
  std::string type = frame.value("type", "");
  std::vector<Json> views;
  if (type == "app" && frame.value("kind", "") == "view" && frame["id"] == id)
    views.push_back(frame["view"]);
  if (type == "apps" && frame.contains("app") && frame["app"]["id"] == id)
    views.push_back(frame["app"]["view"]);
  if (type == "hello" && frame.contains("apps"))
    for (const Json& app : frame["apps"])
      if (app["id"] == id) views.push_back(app["view"]);
  return views;
}

class SecretsLive : public test::LiveHostingTest {};

TEST_P(SecretsLive, NoHiddenRoleColourOrNightFrameReachesAWrongGuest) {
  auto hosting = host(kKey);
  std::vector<std::unique_ptr<Recorded>> wolfGame, spyGame;
  for (int k = 1; k <= 5; ++k)
    wolfGame.push_back(std::make_unique<Recorded>(hosting->port(), "Wolfish" + std::to_string(k)));
  for (int k = 1; k <= 4; ++k)
    spyGame.push_back(std::make_unique<Recorded>(hosting->port(), "Spyish" + std::to_string(k)));
  Recorded watcher(hosting->port(), "Watcher");
  Recorded thief(hosting->port(), "");
  std::vector<Recorded*> everyone;
  for (auto& g : wolfGame)
    everyone.push_back(g.get());
  for (auto& g : spyGame)
    everyone.push_back(g.get());
  everyone.push_back(&watcher);
  everyone.push_back(&thief);
  for (Recorded* g : everyone) {
    ASSERT_TRUE(g->socket.upgraded());
    Json hello = g->until([](const Json& f) { return f.value("type", "") == "hello"; });
    ASSERT_FALSE(hello.is_null());
    g->viewerId = hello.value("you", int64_t(0));
    if (!g->name.empty()) g->send({{"type", "join"}, {"name", g->name}});
  }

  // Werewolf: the five join and start; each learns their role from their own view.
  wolfGame[0]->send({{"type", "app_open"}, {"name", "werewolf"}});
  Json opened = watcher.until(
      [](const Json& f) { return f.value("type", "") == "apps" && f.value("op", "") == "open"; });
  ASSERT_FALSE(opened.is_null());
  int64_t wolfId = opened["app"]["id"];
  for (auto& g : wolfGame)
    g->app(wolfId, "join");
  ASSERT_FALSE(wolfGame[0]
                   ->viewOf(wolfId, [](const Json& v) { return v["lobby"]["players"].size() == 5; })
                   .is_null());
  wolfGame[0]->app(wolfId, "start");
  std::map<std::string, std::string> role;  // by name
  for (auto& g : wolfGame) {
    Json night = g->viewOf(wolfId, [](const Json& v) { return v["phase"] == "night"; });
    ASSERT_FALSE(night.is_null());
    role[g->name] = night["role"];
  }
  auto withRole = [&](const std::string& r) {
    std::vector<Recorded*> found;
    for (auto& g : wolfGame)
      if (role[g->name] == r) found.push_back(g.get());
    return found;
  };
  ASSERT_EQ(withRole("wolf").size(), 1u);
  ASSERT_EQ(withRole("seer").size(), 1u);
  Recorded* wolf = withRole("wolf")[0];
  Recorded* seer = withRole("seer")[0];
  Recorded* villager = withRole("villager")[0];
  Json night = watcher.viewOf(wolfId, [](const Json& v) { return v["phase"] == "night"; });
  ASSERT_FALSE(night.is_null());
  auto choiceOf = [&](const std::string& name) {
    for (size_t i = 0; i < night["choices"].size(); ++i)
      if (night["choices"][i]["name"] == name) return int(i);
    return -1;
  };

  // The thief takes the wolf's name, and everyone sees the rename go by.
  thief.send({{"type", "join"}, {"name", wolf->name}});
  for (Recorded* g : everyone)
    ASSERT_FALSE(g->until([&](const Json& f) {
                    return f.value("type", "") == "system" &&
                           f.value("text", "") == wolf->name + " joined";
                  }).is_null());
  thief.app(wolfId, "kill", {{"i", choiceOf(villager->name)}});

  // The night's acts: of these, only the wolf and the seer hear, once each.
  wolf->app(wolfId, "kill", {{"i", choiceOf(villager->name)}});
  ASSERT_FALSE(
      wolf->viewOf(wolfId, [&](const Json& v) { return v["choice"] == choiceOf(villager->name); })
          .is_null());
  seer->app(wolfId, "see", {{"i", choiceOf(wolf->name)}});
  ASSERT_FALSE(seer->viewOf(wolfId, [](const Json& v) { return v.contains("seeing"); }).is_null());

  // Spies: the four join and start; a spymaster's clue that names a hidden card.
  spyGame[0]->send({{"type", "app_open"}, {"name", "spies"}});
  Json spiesOpened = watcher.until([&](const Json& f) {
    return f.value("type", "") == "apps" && f.value("op", "") == "open" &&
           f["app"]["name"] == "spies";
  });
  ASSERT_FALSE(spiesOpened.is_null());
  int64_t spyId = spiesOpened["app"]["id"];
  for (auto& g : spyGame)
    g->app(spyId, "join");
  ASSERT_FALSE(spyGame[0]
                   ->viewOf(spyId, [](const Json& v) { return v["lobby"]["players"].size() == 4; })
                   .is_null());
  spyGame[0]->app(spyId, "start");
  std::set<Recorded*> masters;
  std::map<std::string, Recorded*> masterOf;
  Json board;
  for (auto& g : spyGame) {
    Json v = g->viewOf(spyId, [](const Json& v) { return v["phase"] == "clue"; });
    ASSERT_FALSE(v.is_null());
    if (v["master"] == true) {
      masters.insert(g.get());
      masterOf[v["team"]] = g.get();
      board = v["cards"];
    }
  }
  ASSERT_EQ(masters.size(), 2u);
  std::string hiddenWord = board[0]["word"];
  masterOf["red"]->app(spyId, "clue", {{"word", hiddenWord}, {"n", 1}});
  ASSERT_FALSE(masterOf["red"]
                   ->until([](const Json& f) { return f.value("kind", "") == "nope"; })
                   .is_null());
  masterOf["red"]->app(spyId, "clue", {{"word", "qwerty"}, {"n", 1}});
  Recorded* redGuesser = nullptr;
  for (auto& g : spyGame) {
    Json v = g->viewOf(spyId, [](const Json& v) { return v["phase"] == "guess"; });
    ASSERT_FALSE(v.is_null());
    if (v["team"] == "red" && v["master"] == false) redGuesser = g.get();
  }
  ASSERT_NE(redGuesser, nullptr);
  // A red agent, so that the game goes on and every colour stays hidden from the guessers.
  size_t agent = 0;
  while (board[agent]["color"] != "red")
    ++agent;
  redGuesser->app(spyId, "pick", {{"i", agent}});
  ASSERT_FALSE(
      redGuesser
          ->viewOf(spyId, [&](const Json& v) { return v["cards"][agent]["revealed"] == true; })
          .is_null());

  // Dawn, on the night's real 40 s: the villager is eaten and shown to all; the seer alone
  // learns what the wolf is.
  for (Recorded* g : everyone) {
    Json day = g->viewOf(
        wolfId, [](const Json& v) { return v["phase"] == "day"; },
        std::chrono::milliseconds(50000));
    ASSERT_FALSE(day.is_null()) << g->name;
    if (g != seer) continue;
    bool learned = false;
    for (const Json& p : day["players"])
      learned = learned || (p["name"] == wolf->name && p.value("role", "") == "wolf");
    EXPECT_TRUE(learned) << day.dump();
  }

  for (Recorded* g : everyone)
    g->drain();

  // Every recorded frame against who may know what. At night each guest hears of the start
  // and of the rename, and only the wolf and the seer of their own acts.
  for (Recorded* g : everyone) {
    size_t nightViews = 0;
    for (const Json& frame : g->frames)
      for (const Json& v : viewsIn(frame, wolfId))
        nightViews += v["phase"] == "night" ? 1 : 0;
    EXPECT_EQ(nightViews, g == wolf || g == seer ? 3u : 2u) << g->name << " #" << g->viewerId;
    std::string mine = role.contains(g->name) && g != &thief ? role[g->name] : "";
    for (const Json& frame : g->frames) {
      bool nope = frame.value("kind", "") == "nope";
      EXPECT_TRUE(!nope || g == masterOf["red"]) << g->name << " was sent " << frame.dump();
      for (const Json& v : viewsIn(frame, wolfId)) {
        if (v["phase"] == "lobby") continue;
        EXPECT_EQ(v["role"], mine) << g->name << " #" << g->viewerId;
        for (const Json& p : v["players"]) {
          bool fellowWolf = mine == "wolf" && role[p["name"]] == "wolf";
          bool learned = mine == "seer" && v["phase"] == "day" && p["name"] == wolf->name;
          bool dead = p["alive"] == false;
          EXPECT_TRUE(!p.contains("role") || fellowWolf || learned || dead)
              << g->name << " was shown " << p.dump();
        }
        bool counted = mine == "wolf" || v["phase"] == "day";
        EXPECT_TRUE(!v.contains("counts") || counted) << g->name << " " << v.dump();
        EXPECT_TRUE(!v.contains("seeing") || mine == "seer") << g->name << " " << v.dump();
      }
      for (const Json& v : viewsIn(frame, spyId)) {
        if (v["phase"] == "lobby") continue;
        bool master = masters.contains(g);
        EXPECT_EQ(v["master"], master) << g->name;
        for (const Json& card : v["cards"])
          if (card["color"] != "") {
            EXPECT_TRUE(master || card["revealed"] == true)
                << g->name << " was shown " << card.dump();
          }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SecretsLive, ::testing::Values("in_process", "site"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace fz
