/*
 * Checks parseConfigText, which fills a caller's ServerConfig and returns an empty string on
 * success or an error message otherwise. It is run against the exact YAML the host writes, against
 * a near-empty file that falls back to default users, and against a table of bad inputs. Each bad
 * input is matched by part of its message. The file also checks lookup of path entries by exact
 * name or by ~ pattern, and the Go-style duration reader.
 */
#include "mediaserver/core/config.h"

#include <gtest/gtest.h>

namespace fz::mediaserver {
namespace {

// The configuration exactly as the host writes it.
const char* kHostConfig = R"(logLevel: warn
moq: no
metrics: no
pprof: no
playback: no
api: yes
apiAddress: 127.0.0.1:41001
rtmp: no
srt: no
rtsp: yes
rtspAddress: 127.0.0.1:41002
rtspTransports: [tcp]
hls: yes
hlsAddress: 127.0.0.1:41003
hlsVariant: fmp4
hlsSegmentDuration: 1s
hlsPartDuration: 200ms
webrtc: yes
webrtcAddress: 127.0.0.1:41004
webrtcLocalUDPAddress: :8189
webrtcLocalTCPAddress: :8189
webrtcIPsFromInterfaces: yes
webrtcAdditionalHosts: ["203.0.113.7"]
webrtcICEServers2: []
authInternalUsers:
  - user: any
    pass:
    ips: ['127.0.0.1', '::1']
    permissions: [{action: publish}, {action: read}, {action: api}]
paths:
  live:
    source: publisher
    alwaysAvailable: yes
    alwaysAvailableFile: "/tmp/fizzmoot-host-x/standby_opus.mp4"
  "~^call-[0-9a-f]{32}$":
    source: publisher
    overridePublisher: no
)";

TEST(ConfigTest, ReadsEveryKeyTheHostWrites) {
  ServerConfig config;
  ASSERT_EQ(parseConfigText(kHostConfig, config), "");
  EXPECT_EQ(config.logLevel, LogLevel::warn);
  EXPECT_TRUE(config.api);
  EXPECT_EQ(config.apiAddress.host, "127.0.0.1");
  EXPECT_EQ(config.apiAddress.port, 41001);
  EXPECT_EQ(config.rtspAddress.port, 41002);
  EXPECT_EQ(config.rtspTransports, std::vector<std::string>{"tcp"});
  EXPECT_EQ(config.hlsAddress.port, 41003);
  EXPECT_EQ(config.hlsVariant, "fmp4");
  EXPECT_EQ(config.hlsSegmentDuration, std::chrono::seconds(1));
  EXPECT_EQ(config.hlsPartDuration, std::chrono::milliseconds(200));
  EXPECT_EQ(config.webrtcAddress.port, 41004);
  // The address :8189 leaves the host empty and still reads the port.
  EXPECT_EQ(config.webrtcLocalUDPAddress.host, "");
  EXPECT_EQ(config.webrtcLocalUDPAddress.port, 8189);
  EXPECT_EQ(config.webrtcLocalTCPAddress.port, 8189);
  EXPECT_EQ(config.webrtcAdditionalHosts, std::vector<std::string>{"203.0.113.7"});
  EXPECT_TRUE(config.webrtcICEServers2.empty());
  ASSERT_EQ(config.authInternalUsers.size(), 1u);
  EXPECT_EQ(config.authInternalUsers[0].user, "any");
  EXPECT_EQ(config.authInternalUsers[0].ips.size(), 2u);
  EXPECT_EQ(config.authInternalUsers[0].permissions.size(), 3u);
  ASSERT_EQ(config.paths.size(), 2u);
  // Paths keep file order, with live first and the pattern second. live's overridePublisher comes
  // out true even though the file never sets it.
  EXPECT_TRUE(config.paths[0].alwaysAvailable);
  EXPECT_EQ(config.paths[0].alwaysAvailableFile, "/tmp/fizzmoot-host-x/standby_opus.mp4");
  EXPECT_TRUE(config.paths[0].overridePublisher);
  EXPECT_FALSE(config.paths[1].overridePublisher);
}

TEST(ConfigTest, FindsPathsByNameAndPattern) {
  ServerConfig config;
  ASSERT_EQ(parseConfigText(kHostConfig, config), "");
  const PathConfig* live = findPathConfig(config, "live");
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->name, "live");
  const PathConfig* call = findPathConfig(config, "call-0123456789abcdef0123456789abcdef");
  ASSERT_NE(call, nullptr);
  EXPECT_FALSE(call->overridePublisher);
  // The pattern wants exactly 32 lowercase hex digits, so both a short suffix and one with
  // capitals find nothing.
  EXPECT_EQ(findPathConfig(config, "call-0123"), nullptr);
  EXPECT_EQ(findPathConfig(config, "call-0123456789ABCDEF0123456789abcdef"), nullptr);
  EXPECT_EQ(findPathConfig(config, "other"), nullptr);
}

TEST(ConfigTest, MissingUsersAdmitEveryoneToPublishButOnlyThisMachineToTheApi) {
  ServerConfig config;
  ASSERT_EQ(parseConfigText("rtspAddress: :9000\n", config), "");
  EXPECT_EQ(config.rtspAddress.host, "");
  EXPECT_EQ(config.rtspAddress.port, 9000);
  // With no authInternalUsers key, two users are added: the first has no address limit and the
  // second is limited to two ranges.
  ASSERT_EQ(config.authInternalUsers.size(), 2u);
  EXPECT_TRUE(config.authInternalUsers[0].ips.empty());
  EXPECT_EQ(config.authInternalUsers[1].ips.size(), 2u);
}

struct BadConfig {
  const char* text;
  const char* expected;  // part of the error text
};

// A case is named by the error it expects, so a failing run says which one failed.
void PrintTo(const BadConfig& bad, std::ostream* out) { *out << bad.expected; }

class ConfigErrorTest : public testing::TestWithParam<BadConfig> {};

TEST_P(ConfigErrorTest, NamesTheProblem) {
  ServerConfig config;
  // The expected text may sit anywhere in the message, so messages can carry extra context around
  // the key.
  std::string error = parseConfigText(GetParam().text, config);
  EXPECT_NE(error.find(GetParam().expected), std::string::npos) << error;
}

// Each kind of fault must be named. The faults are unknown keys at the top and nested (reported by
// dotted path) and bad values, such as a port over 65535 or an address without a port. Also
// covered are rtmp turned on, a path always available without a file, a pattern that is not a
// valid regex, and a source other than publisher. The last three are a repeated key, a root that
// is not a mapping, and broken YAML.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigErrorTest,
    testing::Values(
        BadConfig{"colour: blue\n", "unknown key 'colour'"},
        BadConfig{"paths:\n  live:\n    sauce: publisher\n", "unknown key 'paths.live.sauce'"},
        BadConfig{"logLevel: loud\n", "'logLevel'"}, BadConfig{"api: maybe\n", "'api'"},
        BadConfig{"apiAddress: 127.0.0.1\n", "'apiAddress'"},
        BadConfig{"apiAddress: 127.0.0.1:70000\n", "'apiAddress'"},
        BadConfig{"rtspAddress: nowhere:80\n", "'rtspAddress'"},
        BadConfig{"hlsSegmentDuration: soon\n", "'hlsSegmentDuration'"},
        BadConfig{"hlsVariant: mpegts\n", "'hlsVariant'"}, BadConfig{"rtmp: yes\n", "'rtmp'"},
        BadConfig{"rtspTransports: [carrier-pigeon]\n", "'rtspTransports'"},
        BadConfig{"webrtcICEServers2: [{url: http://x}]\n", "webrtcICEServers2"},
        BadConfig{"authInternalUsers:\n  - user: any\n    ips: ['300.1.1.1']\n", "ips"},
        BadConfig{"authInternalUsers:\n  - user: any\n    permissions: [{action: dance}]\n",
                  "dance"},
        BadConfig{"paths:\n  live:\n    alwaysAvailable: yes\n", "alwaysAvailableFile"},
        BadConfig{"paths:\n  \"~^call-[\":\n    source: publisher\n", "pattern"},
        BadConfig{"paths:\n  live:\n    source: rtsp://elsewhere/\n", "'paths.live.source'"},
        BadConfig{"api: yes\napi: no\n", "duplicate key 'api'"},
        BadConfig{"[1, 2]\n", "not a mapping"}, BadConfig{"api: [yes\n", "not valid YAML"}));

TEST(DurationTest, ReadsGoStyleDurations) {
  EXPECT_EQ(parseDuration("1s"), std::chrono::seconds(1));
  EXPECT_EQ(parseDuration("200ms"), std::chrono::milliseconds(200));
  // Units add up: 1m30s is 60 + 30 = 90 seconds, and 1.5s is 1500 ms.
  EXPECT_EQ(parseDuration("1m30s"), std::chrono::seconds(90));
  EXPECT_EQ(parseDuration("1.5s"), std::chrono::milliseconds(1500));
  EXPECT_EQ(parseDuration("0"), Duration::zero());
  // A bare 0 is the only number taken without a unit. An empty string, a unit with no number, a
  // sign, an unknown unit, a doubled point and 1e400s are all refused.
  for (const char* bad : {"", "1", "s", "-1s", "1x", "1..2s", "1e400s"}) {
    EXPECT_FALSE(parseDuration(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace fz::mediaserver
