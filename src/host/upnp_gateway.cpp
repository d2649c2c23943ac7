/*
 * Finds and talks to a router's UPnP gateway service. discover searches by SSDP through miniupnpc
 * and fetches each answering device's description over bounded HTTP. It keeps the first device
 * whose gateway service and control address both lie on the local network. Later calls build a
 * SOAP envelope with soapRequest and POST it to that control address through routerExchange.
 * readSoapAnswer turns the reply into a SoapAnswer, whose error string is empty on success.
 */
#include "host/upnp_gateway.h"

#include <miniupnpc/igd_desc_parse.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpreplyparse.h>

#include <algorithm>
#include <cstring>

namespace fz {

namespace {

// Replaces four markup characters with entities, so a value is read as text inside its element.
std::string escapeXml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The devices that answered, oldest answer first (miniupnpc lists the newest first).
std::vector<std::string> answeredLocations(const std::string& local) {
  // Duplicate description addresses are dropped after the reversal, so each device keeps the place
  // of its earliest answer.
  int error = 0;
  UPNPDev* list = upnpDiscoverDevice("upnp:rootdevice", kDiscoverMillis, local.c_str(),
                                     "" /* no minissdpd: ask on the wire */, 0, 0, 2, &error);
  std::vector<std::string> out;
  for (UPNPDev* d = list; d; d = d->pNext)
    if (d->descURL) out.emplace_back(d->descURL);
  freeUPNPDevlist(list);
  std::reverse(out.begin(), out.end());
  std::vector<std::string> unique;
  for (std::string& where : out)
    if (std::find(unique.begin(), unique.end(), where) == unique.end())
      unique.push_back(std::move(where));
  return unique;
}

}  // namespace

std::optional<GatewayService> gatewayServiceIn(const std::string& description,
                                               const std::string& descriptionUrl) {
  // Empty or oversized descriptions are refused before miniupnpc parses them.
  if (description.empty() || description.size() > kRouterHttpBytes) return std::nullopt;
  IGDdatas data{};
  parserootdesc(description.data(), static_cast<int>(description.size()), &data);
  const IGDdatas_service* found[] = {&data.first, &data.second};
  // The wanted types form the outer loop, so preference beats position. A description listing
  // WANPPPConnection:1 first and WANIPConnection:1 second yields WANIPConnection:1.
  for (const std::string& type : kGatewayServices) {
    for (const IGDdatas_service* s : found) {
      if (type != s->servicetype || s->controlurl[0] == '\0') continue;
      // A URLBase in the description replaces the description's own address as the base for
      // resolving the control path.
      std::string base = data.urlbase[0] ? std::string(data.urlbase) : descriptionUrl;
      return GatewayService{type, resolveUrl(base, s->controlurl)};
    }
  }
  return std::nullopt;
}

std::string soapRequest(const std::string& serviceType, const std::string& action,
                        const std::vector<std::pair<std::string, std::string>>& args) {
  std::string out =
      "<?xml version=\"1.0\"?>\r\n"
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>";
  // The service type and the values are escaped; the action and argument names go in as given.
  out += "<u:" + action + " xmlns:u=\"" + escapeXml(serviceType) + "\">";
  for (const auto& [name, value] : args)
    out += "<" + name + ">" + escapeXml(value) + "</" + name + ">";
  out += "</u:" + action + "></s:Body></s:Envelope>\r\n";
  return out;
}

std::string SoapAnswer::value(const std::string& name) const {
  // The first value with that name wins; a missing name and an empty value both give an empty
  // string.
  for (const auto& [n, v] : values)
    if (n == name) return v;
  return "";
}

SoapAnswer readSoapAnswer(const std::string& action, int status, const std::string& body) {
  SoapAnswer out;
  if (body.empty() || body.size() > kRouterHttpBytes) {
    // With no body the status is still reported, for example "no answer (http 404)", or plain "no
    // answer" when the status is 0.
    out.error = status ? "no answer (http " + std::to_string(status) + ")" : "no answer";
    return out;
  }
  NameValueParserData data{};
  ParseNameValue(body.data(), static_cast<int>(body.size()), &data);
  for (NameValue* v = data.l_head; v; v = v->l_next)
    out.values.emplace_back(v->name, v->value);
  ClearNameValueList(&data);
  // A UPnP errorCode outranks the HTTP status, so a fault sent with status 500 reports its code,
  // cut to 8 characters. A 200 answer must also contain the action name followed by Response.
  if (std::string code = out.value("errorCode"); !code.empty()) {
    out.error = "upnp error " + code.substr(0, 8);
  } else if (status != 200) {
    out.error = "http " + std::to_string(status);
  } else if (body.find(action + "Response") == std::string::npos) {
    out.error = "not a soap answer";
  }
  return out;
}

std::unique_ptr<UpnpGateway> UpnpGateway::discover(const std::string& local, const Logger& log) {
  std::optional<LocalNet> net = localNetOf(local);
  if (!net) return nullptr;
  auto skip = [&log](const std::string& what, const std::string& url) {
    if (log) log("Skipped a UPnP " + what + " off the local network: " + url.substr(0, 200));
  };
  size_t tried = 0;
  for (const std::string& where : answeredLocations(local)) {
    // Only devices on the local network count toward kMaxDevices, whether or not their description
    // leads to a service.
    if (tried == kMaxDevices) break;
    std::optional<RouterUrl> url = parseRouterUrl(where);
    if (!url || !net->contains(url->host)) {
      skip("device", where);
      continue;
    }
    ++tried;
    RouterReply got = routerExchange(*url, "GET");
    if (got.status != 200) continue;
    std::optional<GatewayService> service = gatewayServiceIn(got.body, where);
    if (!service) continue;
    // The control address is checked again because the description, through its URLBase or control
    // path, may point anywhere.
    std::optional<RouterUrl> control = parseRouterUrl(service->controlUrl);
    if (!control || !net->contains(control->host)) {
      skip("control address", service->controlUrl);
      continue;
    }
    return std::unique_ptr<UpnpGateway>(new UpnpGateway(std::move(*service), std::move(*control)));
  }
  return nullptr;
}

SoapAnswer UpnpGateway::call(const std::string& action,
                             const std::vector<std::pair<std::string, std::string>>& args) {
  RouterReply got = routerExchange(control_, "POST",
                                   {{"Content-Type", "text/xml; charset=\"utf-8\""},
                                    {"SOAPAction", "\"" + service_.type + "#" + action + "\""}},
                                   soapRequest(service_.type, action, args));
  // Status 0 means no whole HTTP answer came, so the transport error is returned without parsing a
  // body.
  if (got.status == 0) return SoapAnswer{got.error, {}};
  return readSoapAnswer(action, got.status, got.body);
}

std::string UpnpGateway::addPortMapping(int port, const std::string& protocol,
                                        const std::string& client, int leaseSeconds) {
  // The external and internal port are the same number, and an empty remote host applies the
  // mapping to any source; the returned string is empty on success.
  return call("AddPortMapping", {{"NewRemoteHost", ""},
                                 {"NewExternalPort", std::to_string(port)},
                                 {"NewProtocol", protocol},
                                 {"NewInternalPort", std::to_string(port)},
                                 {"NewInternalClient", client},
                                 {"NewEnabled", "1"},
                                 {"NewPortMappingDescription", "Fizzmoot"},
                                 {"NewLeaseDuration", std::to_string(leaseSeconds)}})
      .error;
}

std::string UpnpGateway::deletePortMapping(int port, const std::string& protocol) {
  return call("DeletePortMapping", {{"NewRemoteHost", ""},
                                    {"NewExternalPort", std::to_string(port)},
                                    {"NewProtocol", protocol}})
      .error;
}

std::optional<std::string> UpnpGateway::externalIPAddress() {
  SoapAnswer got = call("GetExternalIPAddress", {});
  if (!got.error.empty()) return std::nullopt;
  // A successful answer that lacks this value gives an empty string, not nothing.
  return got.value("NewExternalIPAddress");
}

}  // namespace fz
