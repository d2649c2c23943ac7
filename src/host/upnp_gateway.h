// A router's UPnP Internet Gateway Device: found with miniupnpc's SSDP search, then
// described and controlled over bounded HTTP (router_http.h), with miniupnpc's parsers
// reading what the device sent.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/router_http.h"
#include "util/logger.h"

namespace fz {

// The gateway connection services, most wanted first.
inline const std::vector<std::string> kGatewayServices = {
    "urn:schemas-upnp-org:service:WANIPConnection:2",
    "urn:schemas-upnp-org:service:WANIPConnection:1",
    "urn:schemas-upnp-org:service:WANPPPConnection:1",
};

// How long the SSDP search listens, and how many answering devices are looked at.
inline constexpr int kDiscoverMillis = 3000;
inline constexpr size_t kMaxDevices = 8;

// The first gateway service a device description offers, in the order above, with its
// control address resolved against the description's address; nothing when none.
struct GatewayService {
  std::string type;
  std::string controlUrl;
};
std::optional<GatewayService> gatewayServiceIn(const std::string& description,
                                               const std::string& descriptionUrl);

// A SOAP request for the action with its arguments in order.
std::string soapRequest(const std::string& serviceType, const std::string& action,
                        const std::vector<std::pair<std::string, std::string>>& args);

// The values of a SOAP answer by name; `error` is set for a fault or anything else that
// is not the action's answer.
struct SoapAnswer {
  std::string error;
  std::vector<std::pair<std::string, std::string>> values;
  std::string value(const std::string& name) const;
};
SoapAnswer readSoapAnswer(const std::string& action, int status, const std::string& body);

class UpnpGateway {
 public:
  // Searches from the local address for root devices and takes the first gateway service
  // found, devices in the order they answered. Addresses off the local network are skipped
  // (and logged). Nothing when no device offers one.
  static std::unique_ptr<UpnpGateway> discover(const std::string& local, const Logger& log);

  std::string addPortMapping(int port, const std::string& protocol, const std::string& client,
                             int leaseSeconds);
  std::string deletePortMapping(int port, const std::string& protocol);
  // The outside address as the device reports it; nothing on failure.
  std::optional<std::string> externalIPAddress();

  const GatewayService& service() const { return service_; }

 private:
  UpnpGateway(GatewayService service, RouterUrl control)
      : service_(std::move(service)), control_(std::move(control)) {}
  SoapAnswer call(const std::string& action,
                  const std::vector<std::pair<std::string, std::string>>& args);

  GatewayService service_;
  RouterUrl control_;
};

}  // namespace fz
