// The port mapper against the fake router, one table row per way a router answers. Runs
// only behind tests/support/router_netns.sh: its one default route leads to the fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>

#include "host/port_mapper.h"
#include "support/fake_router.h"

namespace fz {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

const std::string kGateway = "192.0.2.1";

// What the router was asked, one short line a request, in order.
Lines asked(const test::FakeRouter& router) {
  Lines out;
  for (const Json& r : router.requests()) {
    // Each recorded request is a JSON object. Missing fields fall back to "", 0 or -1, so a
    // malformed record gives a line that fails the comparison instead of throwing.
    std::string proto = r.value("proto", ""), op = r.value("op", "");
    if (proto == "natpmp" && op == "address") out.push_back("pmp address");
    // A NAT-PMP map becomes "pmp <protocol> <port> <lifetime>", for example "pmp tcp 8765 600". A
    // lifetime of 0 is a removal.
    if (proto == "natpmp" && op == "map")
      out.push_back("pmp " + r.value("protocol", "") + " " + std::to_string(r.value("port", 0)) +
                    " " + std::to_string(r.value("lifetime", -1)));
    if (proto == "upnp" && op == "GetExternalIPAddress") out.push_back("upnp address");
    // Each UPnP add must name the mapper's address as client and "Fizzmoot" as description. The
    // remote host must be empty; the default "x" makes a missing field fail. The internal and
    // external ports must be equal. These are checked here and kept out of the line.
    if (proto == "upnp" && op == "AddPortMapping") {
      EXPECT_EQ(r.value("client", ""), "192.0.2.2");
      EXPECT_EQ(r.value("description", ""), "Fizzmoot");
      EXPECT_EQ(r.value("remote", "x"), "");
      EXPECT_EQ(r.value("internal", 0), r.value("port", -1));
      out.push_back("upnp add " + r.value("protocol", "") + " " +
                    std::to_string(r.value("port", 0)) + " " +
                    std::to_string(r.value("lease", -1)));
    }
    // A delete carries no lease, so its line is only protocol and port. Requests of any other
    // kind, such as STUN, add no line.
    if (proto == "upnp" && op == "DeletePortMapping")
      out.push_back("upnp delete " + r.value("protocol", "") + " " +
                    std::to_string(r.value("port", 0)));
  }
  return out;
}

// This is what Describe reports when neither protocol gave a usable answer.
const std::string kNeither =
    "The router answered neither NAT-PMP nor UPnP, so friends outside can't reach this computer "
    "directly. Turn on UPnP on the router, or forward the ports by hand.";
std::string cgnat(const std::string& address) {
  return "The router's outside address is " + address +
         ", which is not public: your ISP (or another router) sits in front of it (CGNAT or "
         "double NAT). Friends outside can't reach you directly.";
}

// One successful NAT-PMP round: the address first, then TCP 8765, UDP 8189 and TCP 8189, in the
// order the test maps them, each for 600 seconds. NAT-PMP lines use lower-case protocols; UPnP
// lines use upper case.
const Lines kPmpMaps = {"pmp address", "pmp tcp 8765 600", "pmp udp 8189 600", "pmp tcp 8189 600"};
// NAT-PMP removes each mapping by asking for it again with lifetime 0, in the same order as the
// maps.
const Lines kPmpRemovals = {"pmp tcp 8765 0", "pmp udp 8189 0", "pmp tcp 8189 0"};
const Lines kUpnpMaps = {"upnp address", "upnp add TCP 8765 600", "upnp add UDP 8189 600",
                         "upnp add TCP 8189 600"};
// UPnP removes each mapping with its own delete, in the same order as the adds.
const Lines kUpnpRemovals = {"upnp delete TCP 8765", "upnp delete UDP 8189",
                             "upnp delete TCP 8189"};

// a is taken by value, so the shared constants stay unchanged.
Lines joined(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One way a router answers, and what the mapper must report and ask for in that case.
struct RouterCase {
  std::string name;
  // The arguments passed to FakeRouter.
  std::vector<std::string> flags;
  // The expected results of the three Map calls, in the order they are made.
  std::vector<bool> mapped;  // TCP 8765, UDP 8189, TCP 8189
  // What Method() must report; it is empty when no protocol was used.
  std::string method;
  std::string publicIP;
  std::string describe;
  Lines requests;      // everything asked up to and including Close
  std::string logged;  // a line the mapper logged, when one is expected
};

// A refusal is described by TCP 8765, the first port the test asks for.
const std::string kRefusedPmp = "The router (NAT-PMP) refused to forward TCP 8765.";
const std::string kRefusedUpnp = "The router (UPnP) refused to forward TCP 8765.";
const std::vector<bool> kAll = {true, true, true};
const std::vector<bool> kNone = {false, false, false};
// These are the same lines as kUpnpMaps. After refused adds, Close deletes nothing; likewise the
// refused NAT-PMP cases list no removals.
const Lines kUpnpRefused = {"upnp address", "upnp add TCP 8765 600", "upnp add UDP 8189 600",
                            "upnp add TCP 8189 600"};

// When the NAT-PMP answers are unusable (truncated, oversized, foreign, wrong source, silent) and
// UPnP is not switched on, the mapper stops after one address request and reports kNeither. A
// PCP-only answer leads to UPnP after that one request. When a UPnP location or control URL lies
// off the local network, nothing recorded is asked, and the skipped address must be logged. A junk
// outside address still maps the ports, but the public address is unknown.
const RouterCase kCases[] = {
    {"pmp",
     {},
     kAll,
     "NAT-PMP",
     "192.88.99.7",
     "Ports open via NAT-PMP; public address 192.88.99.7.",
     joined(kPmpMaps, kPmpRemovals),
     ""},
    {"pmp_refuses",
     {"--pmp", "refuse"},
     kNone,
     "NAT-PMP",
     "192.88.99.7",
     kRefusedPmp,
     {"pmp address", "pmp tcp 8765 600", "pmp udp 8189 600", "pmp tcp 8189 600"},
     kRefusedPmp},
    {"pmp_other_port",
     {"--pmp", "otherport"},
     kNone,
     "NAT-PMP",
     "192.88.99.7",
     kRefusedPmp,
     {"pmp address", "pmp tcp 8765 600", "pmp udp 8189 600", "pmp tcp 8189 600"},
     kRefusedPmp},
    {"pmp_zero_address",
     {"--pmp", "zero"},
     kAll,
     "NAT-PMP",
     "0.0.0.0",
     cgnat("0.0.0.0"),
     joined(kPmpMaps, kPmpRemovals),
     ""},
    {"pmp_cgnat",
     {"--outside", "100.64.1.2"},
     kAll,
     "NAT-PMP",
     "100.64.1.2",
     cgnat("100.64.1.2"),
     joined(kPmpMaps, kPmpRemovals),
     ""},
    {"pcp_only_then_upnp",
     {"--pmp", "pcp", "--upnp", "ok"},
     kAll,
     "UPnP",
     "192.88.99.7",
     "Ports open via UPnP; public address 192.88.99.7.",
     joined({"pmp address"}, joined(kUpnpMaps, kUpnpRemovals)),
     ""},
    {"pmp_truncated", {"--pmp", "truncated"}, kNone, "", "", kNeither, {"pmp address"}, ""},
    {"pmp_oversized", {"--pmp", "oversized"}, kNone, "", "", kNeither, {"pmp address"}, ""},
    {"pmp_foreign", {"--pmp", "foreign"}, kNone, "", "", kNeither, {"pmp address"}, ""},
    {"pmp_wrong_source", {"--pmp", "wrongsource"}, kNone, "", "", kNeither, {"pmp address"}, ""},
    {"pmp_silent", {"--pmp", "silent"}, kNone, "", "", kNeither, {"pmp address"}, ""},
    {"upnp",
     {"--pmp", "off", "--upnp", "ok"},
     kAll,
     "UPnP",
     "192.88.99.7",
     "Ports open via UPnP; public address 192.88.99.7.",
     joined(kUpnpMaps, kUpnpRemovals),
     ""},
    {"upnp_ip2",
     {"--pmp", "off", "--upnp", "v2"},
     kAll,
     "UPnP",
     "192.88.99.7",
     "Ports open via UPnP; public address 192.88.99.7.",
     joined(kUpnpMaps, kUpnpRemovals),
     ""},
    {"upnp_ppp",
     {"--pmp", "off", "--upnp", "ppp"},
     kAll,
     "UPnP",
     "192.88.99.7",
     "Ports open via UPnP; public address 192.88.99.7.",
     joined(kUpnpMaps, kUpnpRemovals),
     ""},
    {"upnp_cgnat",
     {"--pmp", "off", "--upnp", "ok", "--outside", "100.64.1.2"},
     kAll,
     "UPnP",
     "100.64.1.2",
     cgnat("100.64.1.2"),
     joined(kUpnpMaps, kUpnpRemovals),
     ""},
    {"upnp_ssdp_flood",
     {"--pmp", "off", "--upnp", "flood"},
     kAll,
     "UPnP",
     "192.88.99.7",
     "Ports open via UPnP; public address 192.88.99.7.",
     joined(kUpnpMaps, kUpnpRemovals),
     ""},
    {"upnp_fault_718",
     {"--pmp", "off", "--upnp", "fault718"},
     kNone,
     "UPnP",
     "192.88.99.7",
     kRefusedUpnp,
     kUpnpRefused,
     kRefusedUpnp},
    {"upnp_fault_725",
     {"--pmp", "off", "--upnp", "fault725"},
     kNone,
     "UPnP",
     "192.88.99.7",
     kRefusedUpnp,
     kUpnpRefused,
     kRefusedUpnp},
    {"upnp_html",
     {"--pmp", "off", "--upnp", "html"},
     kNone,
     "UPnP",
     "",
     kRefusedUpnp,
     kUpnpRefused,
     kRefusedUpnp},
    {"upnp_junk_address",
     {"--pmp", "off", "--upnp", "junkip"},
     kAll,
     "UPnP",
     "",
     "Ports open via UPnP; public address unknown.",
     joined(kUpnpMaps, kUpnpRemovals),
     ""},
    {"upnp_control_characters",
     {"--pmp", "off", "--upnp", "ctrlchars"},
     kAll,
     "UPnP",
     "",
     "Ports open via UPnP; public address unknown.",
     joined(kUpnpMaps, kUpnpRemovals),
     ""},
    {"upnp_location_loopback",
     {"--pmp", "off", "--upnp", "loc-loopback"},
     kNone,
     "",
     "",
     kNeither,
     {},
     "Skipped a UPnP device off the local network: http://127.0.0.1:5000/desc.xml"},
    {"upnp_location_name",
     {"--pmp", "off", "--upnp", "loc-name"},
     kNone,
     "",
     "",
     kNeither,
     {},
     "Skipped a UPnP device off the local network: http://router.lan:5000/desc.xml"},
    {"upnp_location_ftp",
     {"--pmp", "off", "--upnp", "loc-ftp"},
     kNone,
     "",
     "",
     kNeither,
     {},
     "Skipped a UPnP device off the local network: ftp://192.0.2.1/desc.xml"},
    {"upnp_control_loopback",
     {"--pmp", "off", "--upnp", "ctl-off"},
     kNone,
     "",
     "",
     kNeither,
     {},
     "Skipped a UPnP control address off the local network: http://127.0.0.1:5000/ctl/conn"},
    {"upnp_not_xml", {"--pmp", "off", "--upnp", "notxml"}, kNone, "", "", kNeither, {}, ""},
    {"upnp_deep", {"--pmp", "off", "--upnp", "deep"}, kNone, "", "", kNeither, {}, ""},
    {"upnp_huge", {"--pmp", "off", "--upnp", "huge"}, kNone, "", "", kNeither, {}, ""},
    {"upnp_drip", {"--pmp", "off", "--upnp", "drip"}, kNone, "", "", kNeither, {}, ""},
};

// Lets gtest name a case by its name in messages, instead of dumping its bytes.
void PrintTo(const RouterCase& c, std::ostream* out) {
  *out << c.name;
}

// Log lines are stored under mu_, so lines may arrive from any thread the mapper logs on.
class MapperLive : public ::testing::TestWithParam<RouterCase> {
 protected:
  // Outside the network namespace the default route does not lead to the fake router, so every
  // case fails here at once.
  void SetUp() override { ASSERT_TRUE(test::behindFakeRouter()) << "run under router_netns.sh"; }
  Logger logger() {
    return [this](const std::string& line) {
      std::lock_guard lock(mu_);
      lines_.push_back(line);
    };
  }
  // Only a whole line that matches exactly counts.
  bool logged(const std::string& text) {
    std::lock_guard lock(mu_);
    for (const std::string& l : lines_)
      if (l == text) return true;
    return false;
  }
  std::mutex mu_;
  Lines lines_;
};

TEST_P(MapperLive, AsksTheRouterAndReportsIt) {
  const RouterCase& c = GetParam();
  test::FakeRouter router(c.flags);
  ASSERT_TRUE(router.ready());
  PortMapper mapper(logger(), kGateway);
  EXPECT_EQ(mapper.Local(), "192.0.2.2");
  // The call order matters: the expected request lists follow TCP 8765, UDP 8189, TCP 8189.
  std::vector<bool> mapped = {mapper.Map(8765, "TCP"), mapper.Map(8189, "UDP"),
                              mapper.Map(8189, "TCP")};
  EXPECT_EQ(mapped, c.mapped);
  EXPECT_EQ(mapper.Method(), c.method);
  EXPECT_EQ(mapper.PublicIP(), c.publicIP);
  EXPECT_EQ(mapper.Describe(), c.describe);
  mapper.Close();
  mapper.Close();  // harmless
  // The same request repeated at once is the client's retry when no answer came.
  Lines requests = asked(router);
  // std::unique removes only adjacent repeats. A retry collapses to one line, while a request
  // asked again later stays in the list.
  requests.erase(std::unique(requests.begin(), requests.end()), requests.end());
  EXPECT_EQ(requests, c.requests);
  // A case with an empty logged line expects nothing in particular from the log.
  if (!c.logged.empty()) {
    EXPECT_TRUE(logged(c.logged)) << c.logged;
  }
}

// Test names come from the case names, for example
// Routers/MapperLive.AsksTheRouterAndReportsIt/pmp_cgnat.
INSTANTIATE_TEST_SUITE_P(Routers, MapperLive, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RouterCase>& info) {
                           return info.param.name;
                         });

// The loop runs once with the router's defaults, which the pmp case shows answer NAT-PMP. It runs
// again with NAT-PMP off and UPnP on.
TEST(MapperRenewal, RenewsEachLeaseUntilClosedAndNeverAfter) {
  ASSERT_TRUE(test::behindFakeRouter());
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{}, std::vector<std::string>{"--pmp", "off", "--upnp", "ok"}}) {
    test::FakeRouter router(flags);
    PortMapper mapper(nullptr, kGateway);
    // The short period lets several renewals happen within the 10-second wait. A renewal sends the
    // same line as the first map, so counting a line counts rounds.
    mapper.renewEvery = 200ms;
    ASSERT_TRUE(mapper.Map(8765, "TCP"));
    ASSERT_TRUE(mapper.Map(8189, "UDP"));
    auto count = [&](const std::string& line) {
      Lines all = asked(router);
      return std::count(all.begin(), all.end(), line);
    };
    const std::string tcp = flags.empty() ? "pmp tcp 8765 600" : "upnp add TCP 8765 600";
    const std::string udp = flags.empty() ? "pmp udp 8189 600" : "upnp add UDP 8189 600";
    ASSERT_TRUE(
        router.waitFor([&](const auto&) { return count(tcp) >= 3 && count(udp) >= 3; }, 10s));
    mapper.Close();
    // This snapshot is taken right after Close, so it already holds the removals. Nothing may be
    // added to it afterwards.
    const Lines closed = asked(router);
    // A few renewal periods later, nothing more was asked.
    std::this_thread::sleep_for(3 * mapper.renewEvery);
    EXPECT_EQ(asked(router), closed);
    // The outside address is asked only once, so the renewals repeat only the map requests.
    EXPECT_EQ(
        std::count(closed.begin(), closed.end(), flags.empty() ? "pmp address" : "upnp address"),
        1);
  }
}

// /proc/net/snmp comes in pairs of lines, names first and values second, each starting with a
// label such as "Udp:". The function returns the UDP OutDatagrams value, or -1 when the file or
// the field is absent.
long udpOutDatagrams() {
  std::ifstream snmp("/proc/net/snmp");
  std::string names, values;
  while (std::getline(snmp, names) && std::getline(snmp, values)) {
    // rfind(..., 0) is a prefix test; pairs for other protocols are skipped.
    if (names.rfind("Udp:", 0) != 0) continue;
    std::istringstream n(names), v(values);
    std::string name, value;
    // Names and values are read in step, so the value returned is the one in OutDatagrams' column.
    while (n >> name && v >> value)
      if (name == "OutDatagrams") return std::stol(value);
  }
  return -1;
}

// With std::nullopt for the gateway, the system's UDP send counter must be the same before and
// after. So Map and Close sent no datagram at all.
TEST(MapperWithoutGateway, SendsNothing) {
  ASSERT_TRUE(test::behindFakeRouter());
  long before = udpOutDatagrams();
  ASSERT_GE(before, 0);
  PortMapper mapper(nullptr, std::nullopt);
  EXPECT_FALSE(mapper.Map(8765, "TCP"));
  EXPECT_FALSE(mapper.Map(8189, "UDP"));
  mapper.Close();
  // Describe still reports the missing router after Close.
  EXPECT_EQ(mapper.Describe(), "No router found (is this computer online?).");
  EXPECT_EQ(udpOutDatagrams(), before);
}

}  // namespace
}  // namespace fz
