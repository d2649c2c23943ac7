/*
 * Tests IP range parsing and matching and the authorize decision for two users: one tied to
 * loopback with no password, and one named user limited by a path pattern. It also tests reading
 * of Basic Authorization headers. authorize separates two kinds of refusal. A wrong or missing
 * password yields askForCredentials. An address outside the ranges, an action not granted, or a
 * path that does not match yields denied.
 */
#include "mediaserver/core/auth.h"

#include <gtest/gtest.h>

namespace fz::mediaserver {
namespace {

boost::asio::ip::address ip(const char* text) {
  return boost::asio::ip::make_address(text);
}

TEST(IpRangeTest, MatchesAddressesAndNetworks) {
  auto local = *IpRange::parse("127.0.0.1");
  EXPECT_TRUE(local.contains(ip("127.0.0.1")));
  EXPECT_TRUE(local.contains(ip("::ffff:127.0.0.1")));
  EXPECT_FALSE(local.contains(ip("127.0.0.2")));
  auto network = *IpRange::parse("10.1.0.0/16");
  EXPECT_TRUE(network.contains(ip("10.1.200.3")));
  EXPECT_FALSE(network.contains(ip("10.2.0.1")));
  EXPECT_TRUE(IpRange::parse("::1")->contains(ip("::1")));
  EXPECT_FALSE(IpRange::parse("::1")->contains(ip("127.0.0.1")));
  // A prefix longer than 32 bits and a host name both fail to parse.
  EXPECT_FALSE(IpRange::parse("10.0.0.0/33"));
  EXPECT_FALSE(IpRange::parse("localhost"));
}

TEST(AuthTest, TheHostsUserAdmitsOnlyThisMachine) {
  // Fields in order are user, pass, ips and permissions; each permission is an action with a path,
  // empty here.
  std::vector<InternalUser> users{{"any",
                                   "",
                                   {*IpRange::parse("127.0.0.1"), *IpRange::parse("::1")},
                                   {{"publish", ""}, {"read", ""}, {"api", ""}}}};
  EXPECT_EQ(authorize(users, "publish", "live", ip("127.0.0.1"), std::nullopt),
            AuthResult::allowed);
  EXPECT_EQ(authorize(users, "read", "live", ip("::1"), std::nullopt), AuthResult::allowed);
  EXPECT_EQ(authorize(users, "api", "", ip("127.0.0.1"), std::nullopt), AuthResult::allowed);
  EXPECT_EQ(authorize(users, "publish", "live", ip("192.168.1.5"), std::nullopt),
            AuthResult::denied);
  EXPECT_EQ(authorize(users, "playback", "live", ip("127.0.0.1"), std::nullopt),
            AuthResult::denied);
}

TEST(AuthTest, NamedUsersNeedTheirPasswordAndPathsLimitPermissions) {
  // A path starting with ~ is a regular expression, so cam1 matches and live does not.
  std::vector<InternalUser> users{{"alice", "secret", {}, {{"publish", "~^cam[0-9]$"}}}};
  Credentials right{"alice", "secret"}, wrong{"alice", "guess"};
  EXPECT_EQ(authorize(users, "publish", "cam1", ip("10.0.0.1"), right), AuthResult::allowed);
  EXPECT_EQ(authorize(users, "publish", "cam1", ip("10.0.0.1"), wrong),
            AuthResult::askForCredentials);
  EXPECT_EQ(authorize(users, "publish", "cam1", ip("10.0.0.1"), std::nullopt),
            AuthResult::askForCredentials);
  EXPECT_EQ(authorize(users, "publish", "live", ip("10.0.0.1"), right), AuthResult::denied);
}

TEST(AuthTest, ReadsBasicCredentials) {
  auto credentials = parseBasicAuthorization("Basic YWxpY2U6c2VjcmV0");  // alice:secret
  ASSERT_TRUE(credentials);
  EXPECT_EQ(credentials->user, "alice");
  EXPECT_EQ(credentials->pass, "secret");
  EXPECT_FALSE(parseBasicAuthorization("Bearer abc"));
  // Text that is not valid base64 is refused, just like a foreign scheme.
  EXPECT_FALSE(parseBasicAuthorization("Basic !!!!"));
  EXPECT_FALSE(parseBasicAuthorization("Basic YWxpY2U="));  // no colon
}

}  // namespace
}  // namespace fz::mediaserver
