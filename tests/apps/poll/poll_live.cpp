// Polls over real sockets, with the guest service in this process and in a boxed site
// process: two guests open a poll, ask, vote and close it, then open another and leave its
// question open; after hosting starts again with the same party file, the reopened poll shows
// the result kept as hosting ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "apps/registry.h"
#include "site/process/site_opening.h"
#include "site/sandbox.h"
#include "store/party.h"
#include "store/party_shelf.h"
#include "support/guest_socket.h"
#include "support/temp_dir.h"
#include "web/web.h"

namespace fz {
namespace {

// Both kinds of hosting are opened with this key, and every GuestSocket presents it.
constexpr const char* kKey = "PollLiveKey_0123456789";

using test::GuestSocket;

// One hosting session of the guest service, in this process or in a site process.
class Hosting {
 public:
  virtual ~Hosting() = default;
  virtual uint16_t port() const = 0;
};

// Runs the web service in this process on a port the system picks, serving the given party through
// a PartyShelf.
class InProcess : public Hosting {
 public:
  explicit InProcess(std::shared_ptr<Party> party) {
    WebConfig config;
    config.key = kKey;
    config.httpPort = 0;
    config.guestFolder = "";
    config.isActivityScript = apps::isActivityScript;
    config.shelf = std::make_shared<PartyShelf>(party);
    auto started = startWeb(std::move(config));
    // A constructor cannot stop the test with ASSERT, so a failed start leaves web_ null and
    // port() then gives 0.
    EXPECT_TRUE(started.web) << started.error;
    web_ = std::move(started.web);
  }
  ~InProcess() override {
    if (web_) web_->stop();
  }
  uint16_t port() const override { return web_ ? web_->port() : 0; }

 private:
  std::unique_ptr<Web> web_;
};

// Opens a guest listener on a system-chosen port and hands it to a separate site process running
// this same executable, given the party, the temp folder and the key.
class InSite : public Hosting {
 public:
  InSite(std::shared_ptr<Party> party, const std::string& folder) {
    std::string error;
    listener_ = listenForGuests(0, error);
    EXPECT_GE(listener_, 0) << error;
    SiteOpening opening;
    opening.program = "/proc/self/exe";
    char self[4096] = {};
    // readlink writes no terminator, so the buffer starts zeroed and one byte is held back; on
    // failure the program stays "/proc/self/exe".
    if (ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1); n > 0)
      opening.program = self;
    opening.listener = listener_;
    opening.tmp = folder;
    opening.key = kKey;
    opening.hooks.party = std::move(party);
    opening.hooks.isActivityKind = apps::isActivityKind;
    opening.hooks.log = [](const std::string& line) {
      std::fprintf(stderr, "site: %s\n", line.c_str());
    };
    // Site exits are ignored here.
    opening.gone = [](std::shared_ptr<SiteProc>, const std::string&) {};
    site_ = openSite(std::move(opening), error);
    EXPECT_TRUE(site_) << error;
  }
  ~InSite() override {
    // The site is stopped before the listener handed to it is closed.
    if (site_) site_->stop();
    if (listener_ >= 0) ::close(listener_);
  }
  uint16_t port() const override { return static_cast<uint16_t>(listeningPort(listener_)); }

 private:
  int listener_ = -1;
  std::shared_ptr<SiteProc> site_;
};

// The next "app" view of session `id` that satisfies `want`, or null.
Json viewWhere(GuestSocket& guest, int64_t id, const std::function<bool(const Json&)>& want) {
  // The 200-message bound keeps a stream of non-matching messages from holding the test forever; a
  // null from nextOf ends the search at once.
  for (int i = 0; i < 200; ++i) {
    Json message = guest.nextOf("app");
    if (message.is_null()) return nullptr;
    if (message.value("kind", "") == "view" && message["id"] == id && want(message["view"]))
      return message["view"];
  }
  return nullptr;
}

// The next "apps" message of this op.
Json appsWhere(GuestSocket& guest, const std::string& op) {
  for (int i = 0; i < 200; ++i) {
    Json message = guest.nextOf("apps");
    if (message.is_null() || message["op"] == op) return message;
  }
  return nullptr;
}

// The next "system" message with exactly this text, or null.
Json systemWhere(GuestSocket& guest, const std::string& text) {
  for (int i = 0; i < 200; ++i) {
    Json message = guest.nextOf("system");
    if (message.is_null() || message["text"] == text) return message;
  }
  return nullptr;
}

class PollLive : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // The site mode needs sandboxing and is skipped where it is not available.
    if (GetParam() == "site" && !sandboxing()) GTEST_SKIP() << "no Landlock: no boxed site";
    // Both hostings in a test serve this one party, so whatever the first keeps on stopping is
    // there for the second.
    auto opened = openParty(folder_ / "party.sqlite", "");
    ASSERT_TRUE(opened.party) << opened.error;
    party_ = opened.party;
  }
  std::unique_ptr<Hosting> host() {
    if (GetParam() == "site") return std::make_unique<InSite>(party_, folder_.path().string());
    return std::make_unique<InProcess>(party_);
  }

  test::TempDir folder_;
  std::shared_ptr<Party> party_;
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
    EXPECT_TRUE(std::any_of(hello["kinds"].begin(), hello["kinds"].end(),
                            [](const Json& kind) { return kind["name"] == "poll"; }));
    bob.nextOf("hello");
    ann.send({{"type", "join"}, {"name", "Ann"}});
    bob.send({{"type", "join"}, {"name", "Bob"}});
    // Waiting until Ann sees Bob's join makes sure both joins are done before the poll opens.
    systemWhere(ann, "Bob joined");

    ann.send({{"type", "app_open"}, {"name", "poll"}});
    Json opened = bob.nextOf("apps");
    ASSERT_EQ(opened["op"], "open");
    int64_t id = opened["app"]["id"];
    EXPECT_EQ(opened["app"]["by"], "Ann");
    EXPECT_EQ(opened["app"]["script"], "poll");
    EXPECT_EQ(opened["app"]["view"]["canAsk"], true);
    EXPECT_FALSE(systemWhere(bob, "Ann opened Polls").is_null());

    // The empty third option is dropped, so the poll has two options.
    ann.send({{"type", "app"},
              {"id", id},
              {"kind", "ask"},
              {"question", "Pizza tonight?"},
              {"options", {"yes", "no", ""}}});
    Json asked = viewWhere(bob, id, [](const Json& v) { return v.contains("poll"); });
    ASSERT_FALSE(asked.is_null());
    EXPECT_EQ(asked["poll"]["options"], Json({"yes", "no"}));
    EXPECT_EQ(asked["poll"]["mine"], false);

    // Both vote for index 1, so the counts reach [0, 2] and Bob's own choice reads 1.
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
    // Bob's app_close ends the session for everyone; Ann gets a close message carrying only the
    // id.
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
    // Session ids count up within one hosting.
    EXPECT_EQ(second, id + 1);
    // The new session loads the result the closed one kept: the question and counts [0, 2].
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
    // Waiting for Ann's vote to show makes the counts [1, 0] before the scope ends the hosting.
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
  // The kept poll comes back closed, and Cy, who never voted, has choice -1.
  EXPECT_EQ(kept["open"], false);
  EXPECT_EQ(kept["choice"], -1);
}

// The parameter names the two test instances.
INSTANTIATE_TEST_SUITE_P(Modes, PollLive, ::testing::Values("in_process", "site"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace fz
