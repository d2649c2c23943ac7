// Rewriting the party file: sealing it, changing the passcode and unsealing it keep everything
// in it and leave the party open on the new file; a rewrite that fails before the new file is
// in place leaves the party open and unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "store/opening.h"
#include "store/party.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(Reseal, SealsChangesAndUnsealsKeepingEverything) {
  TempDir dir;
  std::string path = dir / "party.sqlite";
  auto party = openParty(path, "").party;
  ASSERT_TRUE(party);
  ASSERT_EQ(party->Save("poll", "kept"), "");
  std::shared_ptr<Party> holder = party;  // as the web side holds it

  struct Step {
    std::string passcode;
    bool sealed;
  };
  for (const Step& step : {Step{"first 'one'", true}, Step{"second", true}, Step{"", false}}) {
    ASSERT_EQ(party->reseal(step.passcode), "") << step.passcode;
    EXPECT_EQ(party->sealed(), step.sealed);
    EXPECT_EQ(partySealed(path), step.sealed);
    EXPECT_FALSE(fs::exists(path + ".new"));
    EXPECT_EQ(holder->Load("poll"), "kept") << "the same party goes on with the new file";
    EXPECT_TRUE(party->passcodeIs(step.passcode));
    EXPECT_FALSE(party->passcodeIs(step.passcode + "x"));
    EXPECT_EQ(holder->Save("poll", "kept"), "");
  }
  EXPECT_FALSE(party->passcodeIs("second"));
  party->close();
  EXPECT_EQ(openParty(path, "").party->Load("poll"), "kept");
}

TEST(Reseal, AFailureBeforeTheSwapLeavesThePartyAsItWas) {
  TempDir dir;
  std::string path = dir / "party.sqlite";
  auto party = openParty(path, "old").party;
  ASSERT_TRUE(party);
  ASSERT_EQ(party->Save("poll", "kept"), "");
  // The work file's name is taken by a folder: the rewrite can't be written.
  fs::create_directories(path + ".new/inside");
  std::ifstream before(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(before)), {});
  EXPECT_NE(party->reseal("new"), "");
  EXPECT_TRUE(party->sealed());
  EXPECT_EQ(party->Load("poll"), "kept");
  EXPECT_TRUE(party->passcodeIs("old"));
  std::ifstream after(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), bytes);

  party->close();
  EXPECT_EQ(party->reseal("new"), "the party is closed");
  EXPECT_EQ(openParty(path, "old").party->Load("poll"), "kept");
}

}  // namespace
}  // namespace fz
