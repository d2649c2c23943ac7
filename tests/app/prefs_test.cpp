/*
 * Checks the preference rules in two ways: checkPrefs against a table of one- or two-setting
 * changes made to a known-good Prefs, and the Json conversion of Prefs out to the page keys and
 * back. Each case starts from a fresh valid() copy, so one case's change never carries into the
 * next.
 */
#include "app/prefs.h"

#include <gtest/gtest.h>

namespace fz {
namespace {

// A Prefs that checkPrefs accepts with an empty message, as the first table case proves; every
// case changes only what it tests from here.
Prefs valid() {
  Prefs p;
  p.Countdown = 10;
  p.Skip = 0;
  p.Bitrate = 2500;
  p.Preset = "veryfast";
  p.MaxViewers = 10;
  p.CacheGB = 20;
  return p;
}

TEST(Prefs, ChecksReportTheFirstSettingOutOfRange) {
  struct Case {
    std::function<void(Prefs&)> change;
    std::string message;
  };
  // The table pins the bounds. A countdown of 600 and a bitrate of 800 pass, while 601, -1, a skip
  // of 600.5 minutes, and bitrates of 3000 and 0 fail. Presets match case-sensitively, so "Fast"
  // is refused.
  std::vector<Case> cases = {
      {[](Prefs&) {}, ""},
      {[](Prefs& p) { p.Countdown = 600; }, ""},
      {[](Prefs& p) { p.Countdown = 601; }, "The countdown is from 0 to 600 seconds"},
      {[](Prefs& p) { p.Countdown = -1; }, "The countdown is from 0 to 600 seconds"},
      {[](Prefs& p) { p.Skip = 600.5; }, "The first movie starts from 0 to 600 minutes in"},
      {[](Prefs& p) { p.Bitrate = 3000; }, "That isn't a bandwidth Fizzmoot offers"},
      {[](Prefs& p) { p.Bitrate = 0; }, "That isn't a bandwidth Fizzmoot offers"},
      {[](Prefs& p) { p.Bitrate = 800; }, ""},
      {[](Prefs& p) { p.Preset = "slow"; }, "That isn't an encoding effort Fizzmoot knows"},
      {[](Prefs& p) { p.Preset = "Fast"; }, "That isn't an encoding effort Fizzmoot knows"},
      {[](Prefs& p) { p.MaxViewers = -1; }, "Guests are from 0 (no limit) to 1000"},
      {[](Prefs& p) { p.MaxViewers = 1001; }, "Guests are from 0 (no limit) to 1000"},
      {[](Prefs& p) { p.CacheGB = 100001; }, "The cache is from 0 (no limit) to 100,000 GB"},
      {[](Prefs& p) {
         // Two settings are out of range at once, and the expected message is the countdown's. So
         // checkPrefs reports the first failing setting in its own order, not every fault.
         p.Countdown = 700;
         p.Preset = "slow";
       },
       "The countdown is from 0 to 600 seconds"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Prefs p = valid();
    cases[i].change(p);
    // The case index in the failure message finds the row, since the lambdas print as nothing.
    EXPECT_EQ(checkPrefs(p), cases[i].message) << "case " << i;
  }
}

TEST(Prefs, JsonUsesThePageKeys) {
  Prefs p = valid();
  p.SoundFor = "Heat";
  Json j = p;
  for (const char* key : {"countdown", "skip", "bitrate", "preset", "openRouterPorts", "maxViewers",
                          "cacheGB", "cache", "accounts", "sealed", "checkUpdates",
                          "installUpdates", "notify", "update", "soundFor", "sound"})
    EXPECT_TRUE(j.contains(key)) << key;
  // Reading back the same Json must give the written values for the members the page may set.
  Prefs back = j.get<Prefs>();
  EXPECT_EQ(back.Bitrate, 2500);
  EXPECT_EQ(back.Preset, "veryfast");
  EXPECT_EQ(back.SoundFor, "");  // read-only members are not taken from the page
  // A string where a number belongs makes get<Prefs> throw rather than fall back to a default.
  EXPECT_THROW(Json::parse(R"({"bitrate": "fast"})").get<Prefs>(), Json::exception);
}

}  // namespace
}  // namespace fz
