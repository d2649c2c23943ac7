// The activities' shelf in both hosting modes: the party file in this process, or the
// application's party reached through "Mac.Load" and "Mac.Save" from a site process. Both
// keep kinds' states and the reel, and refuse other names and values over 64 MiB.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "apps/registry.h"
#include "site/process/mac_calls.h"
#include "site/process/site_shelf.h"
#include "store/party.h"
#include "store/party_shelf.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

// Runs each test against both shelves over the same party file. PartyShelf writes to the party
// directly. SiteShelf sends each Load and Save as an RPC to MacCalls, which is served on a thread
// at the other end of a socket pair.
class ShelfTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    auto opened = openParty(dir_ / "party.sqlite", "");
    ASSERT_TRUE(opened.party) << opened.error;
    // The party is kept in the fixture so tests can check the store underneath the shelf, not just
    // what the shelf reports.
    party_ = opened.party;
    if (GetParam() == "party") {
      shelf_ = std::make_shared<PartyShelf>(party_);
      return;
    }
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    MacHooks hooks;
    hooks.party = party_;
    // In site mode the kind check reaches the serving side only through these hooks; the refusal
    // test below depends on names outside the activity kinds being turned away.
    hooks.isActivityKind = apps::isActivityKind;
    auto calls = std::make_shared<MacCalls>(std::move(hooks));
    serverFd_ = ends[1];
    server_ = std::thread([calls, fd = ends[1]] {
      serveRpc(
          fd, [calls](const std::string& m, const Json& a) { return calls->handle(m, a); }, true);
    });
    client_ = std::make_unique<RpcClient>(ends[0]);
    shelf_ = std::make_shared<SiteShelf>(*client_);
  }
  void TearDown() override {
    // The shelf refers to the client, so it is dropped first. Dropping the client should close its
    // end, so that serveRpc on the server thread sees the peer gone and the join can return.
    shelf_.reset();
    client_.reset();
    if (server_.joinable()) server_.join();
    // The server end is closed only after the thread reading from it has finished.
    if (serverFd_ >= 0) ::close(serverFd_);
  }

  test::TempDir dir_;
  std::shared_ptr<Party> party_;
  std::unique_ptr<RpcClient> client_;
  int serverFd_ = -1;
  std::thread server_;
  std::shared_ptr<apps::Shelf> shelf_;
};

// Load of a kind never saved is nullopt, and a save returns an empty error. The saved value
// reaches the party itself. The reel is kept like a kind, and a value of exactly kMaxKeptBytes is
// still accepted and comes back at full length.
TEST_P(ShelfTest, KeepsKindsAndTheReel) {
  EXPECT_EQ(shelf_->Load("poll"), std::nullopt);
  EXPECT_EQ(shelf_->Save("poll", R"({"question":"Q"})"), "");
  EXPECT_EQ(shelf_->Load("poll"), R"({"question":"Q"})");
  EXPECT_EQ(party_->Load("poll"), R"({"question":"Q"})");
  EXPECT_EQ(shelf_->Save("reel", "[]"), "");
  EXPECT_EQ(shelf_->Load("reel"), "[]");
  std::string big(apps::Shelf::kMaxKeptBytes, 'x');
  EXPECT_EQ(shelf_->Save("poll", big), "");
  EXPECT_EQ(shelf_->Load("poll")->size(), big.size());
}

// A value stored in the party under a name that is no kind's still cannot be loaded through the
// shelf. Names that differ in case or spacing, look like paths, or are empty are refused for both
// Save and Load. One byte over kMaxKeptBytes is refused, and nothing is stored under poll.
TEST_P(ShelfTest, RefusesOtherNamesAndValuesOver64MiB) {
  party_->Save("settings", "secret");  // kept under a name that is no kind's
  for (const std::string name : {"settings", "office", "Poll", "../poll", "", "poll "}) {
    EXPECT_EQ(shelf_->Save(name, "x"), "not kept") << name;
    EXPECT_EQ(shelf_->Load(name), std::nullopt) << name;
  }
  EXPECT_EQ(shelf_->Save("poll", std::string(apps::Shelf::kMaxKeptBytes + 1, 'x')), "not kept");
  EXPECT_EQ(party_->Load("poll"), std::nullopt);
}

// The parameter string doubles as the test name suffix, party or site.
INSTANTIATE_TEST_SUITE_P(Modes, ShelfTest, ::testing::Values("party", "site"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace fz
