// Asks the home router to forward ports to this computer, NAT-PMP first, then UPnP;
// keeps the mappings leased while hosting and removes them at the end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "util/logger.h"

namespace fz {

class NatPmpClient;
class UpnpGateway;

class PortMapper {
 public:
  static constexpr int kLeaseSeconds = 600;

  // With no gateway, nothing is ever sent. The local address is found from the gateway.
  PortMapper(Logger log, std::optional<std::string> gateway);
  ~PortMapper();
  PortMapper(const PortMapper&) = delete;
  PortMapper& operator=(const PortMapper&) = delete;

  // Forwards the port on the same number for "TCP" or "UDP"; connects to the router on the
  // first call. A refusal is logged and gives false.
  bool Map(int port, const std::string& protocol);
  // Stops renewing and removes every mapping; a second call does nothing.
  void Close();
  // One line on how outside guests can (or can't) reach this computer.
  std::string Describe() const;

  std::string Method() const;
  // The router's outside address as it reported it; empty when unknown or not an address.
  std::string PublicIP() const;
  const std::optional<std::string>& Gateway() const { return gateway_; }
  const std::optional<std::string>& Local() const { return local_; }

  // How often the leases are renewed; shorter only in tests.
  std::chrono::milliseconds renewEvery{std::chrono::seconds(200)};

 private:
  struct Mapping {
    int port;
    std::string proto;
  };
  bool connect();                                    // under mu_
  bool forward(const Mapping& m, int leaseSeconds);  // under mu_
  void renew();

  const Logger log_;
  const std::optional<std::string> gateway_;
  std::optional<std::string> local_;

  mutable std::mutex mu_;  // guards the fields below; held during router exchanges
  std::string method_;
  std::string publicIP_;
  std::unique_ptr<NatPmpClient> pmp_;
  std::unique_ptr<UpnpGateway> upnp_;
  std::vector<Mapping> mappings_;
  std::string refusal_;  // the first refusal logged
  bool tried_ = false;
  bool stop_ = false;
  std::condition_variable stopped_;
  std::thread renewal_;
};

}  // namespace fz
