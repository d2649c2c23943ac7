/*
 * Checks how the saved configuration is read, written and checked. Loading goes through a party's
 * "config" setting: tests store JSON text with setSetting and read it with loadConfig, which keeps
 * defaults for whatever it can't read. Encoding uses Config's Json conversion, and decodeConfig
 * reads it back, answering with a non-empty message when it refuses a member. kbps turns bit-rate
 * text into kilobits, and checkConfig returns a problem text that is empty when the reach settings
 * are acceptable.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include "store/party.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

TEST(Config, KbpsReadsUnitsAndPlainBits) {
  struct Case {
    std::string text;
    int kbps;
  };
  // k and M scale by 1 and 1000, so "3.3m" gives 3300; a bare number counts bits, so 800000 gives
  // 800; "1.5K" is 1.5 kbps truncated to 1; blanks around the number or before the unit are
  // allowed, and anything else gives 0.
  for (const Case& c : std::vector<Case>{{"2500k", 2500},
                                         {" 3M ", 3000},
                                         {"3.3m", 3300},
                                         {"800000", 800},
                                         {"1.5K", 1},
                                         {"1500 k", 1500},
                                         {"fast", 0},
                                         {"", 0},
                                         {"1.2.3k", 0}})
    EXPECT_EQ(kbps(c.text), c.kbps) << c.text;
}

TEST(Config, LoadingBringsTheBitRateOntoTheOfferedList) {
  struct Case {
    std::string saved;
    std::string loaded;
  };
  // The cases fit snapping to the nearest offered rate, with ties going up: 3000 lies 500 from
  // 2500k and 1000 from 4000k, so it loads as 2500k; 5000k lies 1000 from both 4000k and 6000k and
  // loads as 6000k; unreadable text gives 2500k.
  for (const Case& c : std::vector<Case>{{"3M", "2500k"},
                                         {"3.3M", "4000k"},
                                         {"5000k", "6000k"},
                                         {"no digits", "2500k"},
                                         {"800000", "800k"},
                                         {"99999k", "6000k"},
                                         {"1150k", "1500k"}}) {
    test::TempDir dir;
    auto opened = openParty(dir / "party.sqlite", "");
    opened.party->setSetting("config", Json{{"bitrate", c.saved}}.dump());
    EXPECT_EQ(loadConfig(opened.party.get()).Bitrate, c.loaded) << c.saved;
  }
}

TEST(Config, LoadingReadsNumbersFromStringsAndLimitsThePosition) {
  test::TempDir dir;
  auto opened = openParty(dir / "party.sqlite", "");
  Party* party = opened.party.get();
  auto load = [&](const std::string& json) {
    party->setSetting("config", json);
    return loadConfig(party);
  };
  // A numeric string is read as a number, while an unreadable one such as "soon" gives 0 rather
  // than the default; position 7 over three items is held to 3, the queue size, one past the last
  // item.
  Config c = load(R"({"skip": "5", "countdown": "soon", "cache_gb": 7.5,
                      "queue": [{"path": "/a"}, {"path": "/b"}, {"path": "/c"}], "position": 7})");
  EXPECT_EQ(c.Skip, 5);
  EXPECT_EQ(c.Countdown, 0);
  EXPECT_EQ(c.CacheGB, 7.5);
  EXPECT_EQ(c.Queue.size(), 3u);
  EXPECT_EQ(c.Position, 3);
  // A negative position goes to 0, and a null queue loads as empty.
  EXPECT_EQ(load(R"({"queue": [{"path": "/a"}], "position": -4})").Position, 0);
  EXPECT_TRUE(load(R"({"queue": null})").Queue.empty());

  // A damaged value keeps the defaults for what could not be read, and the rest.
  Config damaged = load(R"({"skip": true, "countdown": 4, "preset": 12, "notify": false})");
  EXPECT_EQ(damaged.Skip, 0);
  EXPECT_EQ(damaged.Countdown, 4);
  EXPECT_EQ(damaged.Preset, "veryfast");
  EXPECT_FALSE(damaged.Notify);
  // Text that isn't JSON at all gives every default, as a null party does below.
  Config garbage = load("{not json at all");
  EXPECT_EQ(garbage.Countdown, 10);
  EXPECT_EQ(garbage.Bitrate, "2500k");
  EXPECT_EQ(loadConfig(nullptr).MaxViewers, 10);
}

TEST(Config, SavedJsonLeavesOutEmptyMembers) {
  Config c;
  Item movie;
  movie.Path = "/m.mkv";
  Item pdf;
  pdf.Path = "/d.pdf";
  pdf.Kind = "pdf";
  pdf.Pages = 3;
  pdf.Page = 1;
  pdf.Missing = true;
  pdf.Subtitles = std::vector<Track>{};
  c.Queue = {movie, pdf};
  // Members at their defaults are left out, Missing is never written, and an empty subtitle list
  // stays as [] because present-but-empty differs from absent; the dump is compared as exact text,
  // so member order counts too.
  Json j = c;
  EXPECT_FALSE(j.contains("no_sandbox"));
  EXPECT_EQ(j["queue"][0], Json::parse(R"({"path": "/m.mkv"})"));
  EXPECT_EQ(j["queue"][1].dump(),
            R"({"path":"/d.pdf","kind":"pdf","pages":3,"page":1,"subtitles":[]})");
  c.NoSandbox = true;
  EXPECT_EQ(Json(c)["no_sandbox"], true);

  Config back;
  EXPECT_EQ(decodeConfig(j, back), "");
  ASSERT_EQ(back.Queue.size(), 2u);
  EXPECT_EQ(back.Queue[1].Pages, 3);
  // Read back, absent subtitles stay unset while [] gives a set, empty list.
  ASSERT_TRUE(back.Queue[1].Subtitles);
  EXPECT_TRUE(back.Queue[1].Subtitles->empty());
  EXPECT_FALSE(back.Queue[0].Subtitles);
  EXPECT_FALSE(back.Queue[1].Missing);
}

TEST(Config, NumbersRefuseValuesThatAreNeitherNumbersNorStrings) {
  // Booleans, null, objects and arrays are refused with a message, and Skip keeps its default.
  for (const char* bad : {"true", "null", "{}", "[1]"}) {
    Config c;
    EXPECT_NE(decodeConfig(Json::parse(std::string(R"({"skip": )") + bad + "}"), c), "") << bad;
    EXPECT_EQ(c.Skip, 0);
  }
  Config c;
  // A numeric string with a fraction is accepted, and encoding writes it back as the number 2.5,
  // not as a string.
  EXPECT_EQ(decodeConfig(Json::parse(R"({"skip": "2.5", "max_viewers": 3})"), c), "");
  EXPECT_EQ(c.Skip, 2.5);
  EXPECT_EQ(Json(c)["skip"].dump(), "2.5");
}

TEST(Config, SavingWritesTheConfigRowAndNothingWithoutAParty) {
  test::TempDir dir;
  auto opened = openParty(dir / "party.sqlite", "");
  Config c;
  c.Countdown = 3;
  saveConfig(opened.party.get(), c);
  EXPECT_EQ(loadConfig(opened.party.get()).Countdown, 3);
  // With no party, saving must return without writing anything.
  saveConfig(nullptr, c);
}

}  // namespace
}  // namespace fz

namespace fz {
namespace {

TEST(Config, ReachSettingsAreKeptOnlyWhenChanged) {
  Config cfg;
  Json saved = cfg;
  // Reach settings at their defaults are absent from the saved JSON; once set, they are written
  // and read back unchanged.
  EXPECT_FALSE(saved.contains("stun_host"));
  EXPECT_FALSE(saved.contains("tunnel_domain"));
  cfg.StunHost = "stun.example.org";
  cfg.TunnelDomain = "tunnels.example.org";
  saved = cfg;
  EXPECT_EQ(saved["stun_host"], "stun.example.org");
  EXPECT_EQ(saved["tunnel_domain"], "tunnels.example.org");
  Config read;
  EXPECT_EQ(decodeConfig(saved, read), "");
  EXPECT_EQ(read.StunHost, "stun.example.org");
  EXPECT_EQ(read.TunnelDomain, "tunnels.example.org");
}

TEST(Config, TheCheckTakesOnlyHostNames) {
  struct Case {
    std::string stun;
    std::string domain;
    std::string problem;
  };
  const std::string badStun = "stun_host must be a host name alone, such as stun.cloudflare.com";
  const std::string badDomain =
      "tunnel_domain must be a domain name alone, such as trycloudflare.com";
  // The stun host must be a bare host name or address: a blank, a scheme, a port, an empty or
  // dash-led label, or no text at all is refused; the tunnel domain is refused for a blank or a
  // path.
  for (const Case& c : std::vector<Case>{
           {"stun.cloudflare.com", "trycloudflare.com", ""},
           {"192.0.2.1", "tunnels.example.org", ""},
           {"stun l.google.com", "trycloudflare.com", badStun},
           {"stun:stun.l.google.com", "trycloudflare.com", badStun},
           {"stun.example.org:3478", "trycloudflare.com", badStun},
           {"https://stun.example.org", "trycloudflare.com", badStun},
           {"", "trycloudflare.com", badStun},
           {"-stun.example.org", "trycloudflare.com", badStun},
           {"stun..example.org", "trycloudflare.com", badStun},
           {"stun.cloudflare.com", "try cloudflare.com", badDomain},
           {"stun.cloudflare.com", "example.org/x", badDomain},
       }) {
    Config cfg;
    cfg.StunHost = c.stun;
    cfg.TunnelDomain = c.domain;
    EXPECT_EQ(checkConfig(cfg), c.problem) << c.stun << " " << c.domain;
  }
}

}  // namespace
}  // namespace fz
