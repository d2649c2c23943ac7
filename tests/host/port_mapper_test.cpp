// The port mapper's parts that need no router: the public-address judgement, the URLs and
// answers a UPnP device gives, and a mapper with no gateway.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/port_mapper.h"
#include "host/public_address.h"
#include "host/router_http.h"
#include "host/upnp_gateway.h"

namespace fz {
namespace {

// An address string, and whether isPublic must accept it.
struct AddressCase {
  const char* address;
  bool isPublic;
};

// Each not-public prefix at its first and last address, with the neighbours just outside.
const AddressCase kAddresses[] = {
    {"0.0.0.0", false},
    {"0.255.255.255", false},
    {"1.0.0.0", true},
    {"9.255.255.255", true},
    {"10.0.0.0", false},
    {"10.255.255.255", false},
    {"11.0.0.0", true},
    {"100.63.255.255", true},
    {"100.64.0.0", false},
    {"100.64.1.2", false},
    {"100.127.255.255", false},
    {"100.128.0.0", true},
    {"126.255.255.255", true},
    {"127.0.0.0", false},
    {"127.255.255.255", false},
    {"128.0.0.0", true},
    {"169.253.255.255", true},
    {"169.254.0.0", false},
    {"169.254.255.255", false},
    {"169.255.0.0", true},
    {"172.15.255.255", true},
    {"172.16.0.0", false},
    {"172.31.255.255", false},
    {"172.32.0.0", true},
    {"191.255.255.255", true},
    {"192.0.0.0", false},
    {"192.0.0.255", false},
    {"192.0.1.0", true},
    {"192.0.1.255", true},
    {"192.0.2.0", false},
    {"192.0.2.255", false},
    {"192.0.3.0", true},
    {"192.167.255.255", true},
    {"192.168.0.0", false},
    {"192.168.255.255", false},
    {"192.169.0.0", true},
    {"198.17.255.255", true},
    {"198.18.0.0", false},
    {"198.19.255.255", false},
    {"198.20.0.0", true},
    {"198.51.99.255", true},
    {"198.51.100.0", false},
    {"198.51.100.255", false},
    {"198.51.101.0", true},
    {"203.0.112.255", true},
    {"203.0.113.0", false},
    {"203.0.113.255", false},
    {"203.0.114.0", true},
    {"223.255.255.255", true},
    {"224.0.0.0", false},
    {"255.255.255.255", false},
    {"192.88.99.7", true},
    // IPv4-mapped addresses are judged as IPv4.
    {"::ffff:100.64.1.2", false},
    {"::ffff:192.88.99.7", true},
    {"::ffff:10.0.0.1", false},
    // IPv6.
    {"2001:4860:4860::8888", true},
    {"fd12:3456::1", false},
    {"fc00::1", false},
    {"fe80::1", false},
    {"::1", false},
    {"::", false},
    {"ff02::1", false},
    // Not addresses.
    {"", false},
    {"router", false},
    {"1.2.3", false},
    {"192.88.99.7 ", false},
    {"01.2.3.4", false},
    {"192.88.99.7/24", false},
    {"\x01\x02\x03", false},
};

// Parameterized over kAddresses, with one test per address.
class IsPublic : public ::testing::TestWithParam<AddressCase> {};

TEST_P(IsPublic, JudgesTheAddress) {
  // The address is printed on failure because the test names cannot show dots or colons.
  EXPECT_EQ(isPublic(GetParam().address), GetParam().isPublic) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(Addresses, IsPublic, ::testing::ValuesIn(kAddresses),
                         [](const ::testing::TestParamInfo<AddressCase>& info) {
                           // A name is "a<index>_" followed by the address with every other byte
                           // turned into "_", for example "a9_100_64_1_2". The index keeps names
                           // unique and gives the empty address a name.
                           std::string name = "a" + std::to_string(info.index) + "_";
                           for (char c : std::string(info.param.address))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(PortMapper, WithoutAGatewayMapsNothingAndSaysNoRouter) {
  std::vector<std::string> lines;
  // The logger collects every line, so the test can check that nothing was logged without a
  // gateway.
  PortMapper mapper([&](const std::string& l) { lines.push_back(l); }, std::nullopt);
  EXPECT_FALSE(mapper.Map(8765, "TCP"));
  EXPECT_EQ(mapper.Method(), "");
  EXPECT_EQ(mapper.Describe(), "No router found (is this computer online?).");
  EXPECT_TRUE(lines.empty());
  mapper.Close();
  mapper.Close();
  // Map still fails after Close, which has been called twice.
  EXPECT_FALSE(mapper.Map(8765, "TCP"));
}

// A URL, and, when ok, the host, port and request target that parseRouterUrl must give.
struct UrlCase {
  const char* url;
  bool ok;
  const char* host;
  int port;
  const char* target;
};

// Accepted URLs are plain http to a dotted IPv4 address. The port defaults to 80, an empty path
// becomes "/", and a fragment is dropped while the query stays. Refused: https, ftp, host names,
// bracketed IPv6, user info, port 0, ports above 65535, junk after the port, a space in the path,
// and the empty string.
const UrlCase kUrls[] = {
    {"http://192.0.2.1:5000/desc.xml", true, "192.0.2.1", 5000, "/desc.xml"},
    {"http://192.0.2.1/", true, "192.0.2.1", 80, "/"},
    {"http://192.0.2.1", true, "192.0.2.1", 80, "/"},
    {"http://192.0.2.1:80/a?b=c#frag", true, "192.0.2.1", 80, "/a?b=c"},
    {"https://192.0.2.1/desc.xml", false, "", 0, ""},
    {"ftp://192.0.2.1/desc.xml", false, "", 0, ""},
    {"http://router.lan:5000/desc.xml", false, "", 0, ""},
    {"http://[::1]:5000/desc.xml", false, "", 0, ""},
    {"http://user@192.0.2.1/", false, "", 0, ""},
    {"http://192.0.2.1:0/", false, "", 0, ""},
    {"http://192.0.2.1:70000/", false, "", 0, ""},
    {"http://192.0.2.1:5000x/", false, "", 0, ""},
    {"http://192.0.2.1/a b", false, "", 0, ""},
    {"", false, "", 0, ""},
};

TEST(RouterUrl, TakesOnlyPlainHttpToAnAddress) {
  for (const UrlCase& c : kUrls) {
    std::optional<RouterUrl> got = parseRouterUrl(c.url);
    // A wrong verdict stops the test. For a refused URL the fields are not checked.
    ASSERT_EQ(got.has_value(), c.ok) << c.url;
    if (!got) continue;
    EXPECT_EQ(got->host, c.host) << c.url;
    EXPECT_EQ(got->port, c.port) << c.url;
    EXPECT_EQ(got->target, c.target) << c.url;
  }
}

// A path starting with "/" replaces the description's whole path. A bare path replaces only the
// last segment, so igd/desc.xml becomes igd/ctl/conn. A base with no path gets a "/". An absolute
// URL is returned unchanged, even one to loopback.
TEST(RouterUrl, ResolvesControlAddresses) {
  EXPECT_EQ(resolveUrl("http://192.0.2.1:5000/igd/desc.xml", "/ctl/conn"),
            "http://192.0.2.1:5000/ctl/conn");
  EXPECT_EQ(resolveUrl("http://192.0.2.1:5000/igd/desc.xml", "ctl/conn"),
            "http://192.0.2.1:5000/igd/ctl/conn");
  EXPECT_EQ(resolveUrl("http://192.0.2.1:5000", "ctl"), "http://192.0.2.1:5000/ctl");
  EXPECT_EQ(resolveUrl("http://192.0.2.1:5000/d.xml", "http://127.0.0.1/x"), "http://127.0.0.1/x");
}

TEST(RouterUrl, LocalNetHoldsOnlyItsOwnNeighbours) {
  // The host's own address and netmask are 32-bit numbers. contains is true only for other
  // addresses in that subnet; the host's own address, another subnet, loopback and names are all
  // false.
  LocalNet net{0xC0000202, 0xFFFFFF00};  // 192.0.2.2/24
  EXPECT_TRUE(net.contains("192.0.2.1"));
  EXPECT_TRUE(net.contains("192.0.2.254"));
  EXPECT_FALSE(net.contains("192.0.2.2"));
  EXPECT_FALSE(net.contains("192.0.3.1"));
  EXPECT_FALSE(net.contains("127.0.0.1"));
  EXPECT_FALSE(net.contains("router.lan"));
}

// Builds a minimal device description: an optional URLBase, then one service per given type, with
// control URL "/ctl/<position>". For example, igd({ppp, ip1}) puts ppp at /ctl/0 and ip1 at
// /ctl/1.
std::string igd(const std::vector<std::string>& services, const std::string& urlBase = "") {
  std::string out = "<?xml version=\"1.0\"?><root>";
  if (!urlBase.empty()) out += "<URLBase>" + urlBase + "</URLBase>";
  out += "<device><serviceList>";
  int n = 0;
  for (const std::string& s : services)
    out += "<service><serviceType>" + s + "</serviceType><controlURL>/ctl/" + std::to_string(n++) +
           "</controlURL></service>";
  return out + "</serviceList></device></root>";
}

// The cases set the preference. WANIPConnection:2 beats :1, and either beats WANPPPConnection:1,
// which is taken only when it is alone. A URLBase, when present, replaces the description's own
// address as the base of the control URL.
TEST(GatewayDescription, TakesTheMostWantedService) {
  const std::string ip1 = "urn:schemas-upnp-org:service:WANIPConnection:1";
  const std::string ip2 = "urn:schemas-upnp-org:service:WANIPConnection:2";
  const std::string ppp = "urn:schemas-upnp-org:service:WANPPPConnection:1";
  const std::string where = "http://192.0.2.1:5000/desc.xml";
  struct Case {
    std::string name;
    std::string description;
    std::optional<std::string> type;
    std::string control;
  };
  // "deep" nests 10,000 unclosed <a> elements. Like the non-XML and empty texts, it must give no
  // service instead of failing.
  const Case cases[] = {
      {"ip1", igd({ip1}), ip1, "http://192.0.2.1:5000/ctl/0"},
      {"ip2 after ip1", igd({ip1, ip2}), ip2, "http://192.0.2.1:5000/ctl/1"},
      {"ppp then ip1", igd({ppp, ip1}), ip1, "http://192.0.2.1:5000/ctl/1"},
      {"ppp", igd({ppp}), ppp, "http://192.0.2.1:5000/ctl/0"},
      {"url base", igd({ip1}, "http://192.0.2.9:80/"), ip1, "http://192.0.2.9:80/ctl/0"},
      {"no gateway service", igd({"urn:schemas-upnp-org:service:Layer3Forwarding:1"}), std::nullopt,
       ""},
      {"not xml", "this is { not ] xml <<<", std::nullopt, ""},
      {"deep",
       [] {
         std::string s;
         for (int i = 0; i < 10000; ++i)
           s += "<a>";
         return s;
       }(),
       std::nullopt, ""},
      {"empty", "", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // where is the description's own URL. Control URLs are resolved against it unless the
    // description gives a URLBase.
    std::optional<GatewayService> got = gatewayServiceIn(c.description, where);
    ASSERT_EQ(got.has_value(), c.type.has_value()) << c.name;
    if (!got) continue;
    EXPECT_EQ(got->type, *c.type) << c.name;
    EXPECT_EQ(got->controlUrl, c.control) << c.name;
  }
}

// An envelope answered with 200 gives its values by element name and no error. A UPnP fault gives
// "upnp error <errorCode>", even with http 500. A 200 page that is not SOAP, a non-200 page and an
// empty 200 each have their own error text.
TEST(SoapAnswer, TellsAnswersFromFaults) {
  const std::string ok =
      "<s:Envelope><s:Body><u:GetExternalIPAddressResponse xmlns:u=\"x\">"
      "<NewExternalIPAddress>192.88.99.7</NewExternalIPAddress>"
      "</u:GetExternalIPAddressResponse></s:Body></s:Envelope>";
  SoapAnswer got = readSoapAnswer("GetExternalIPAddress", 200, ok);
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.value("NewExternalIPAddress"), "192.88.99.7");

  const std::string fault =
      "<s:Envelope><s:Body><s:Fault><detail><UPnPError><errorCode>718</errorCode>"
      "<errorDescription>ConflictInMappingEntry</errorDescription></UPnPError></detail>"
      "</s:Fault></s:Body></s:Envelope>";
  EXPECT_EQ(readSoapAnswer("AddPortMapping", 500, fault).error, "upnp error 718");
  EXPECT_EQ(readSoapAnswer("AddPortMapping", 200, "<html><body>Login</body></html>").error,
            "not a soap answer");
  EXPECT_EQ(readSoapAnswer("AddPortMapping", 404, "<html>gone</html>").error, "http 404");
  EXPECT_EQ(readSoapAnswer("AddPortMapping", 200, "").error, "no answer (http 200)");
}

// Values are XML-escaped inside their elements, and the action element carries the service type as
// its u namespace. The check looks for exact text, so the order of the arguments is kept.
TEST(SoapRequest, EscapesItsValues) {
  std::string body =
      soapRequest("urn:x:1", "AddPortMapping",
                  {{"NewExternalPort", "8765"}, {"NewPortMappingDescription", "<&>"}});
  EXPECT_NE(
      body.find("<u:AddPortMapping xmlns:u=\"urn:x:1\"><NewExternalPort>8765</NewExternalPort>"
                "<NewPortMappingDescription>&lt;&amp;&gt;</NewPortMappingDescription>"),
      std::string::npos);
}

}  // namespace
}  // namespace fz
