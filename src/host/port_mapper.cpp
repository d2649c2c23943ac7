/*
 * Opens port forwards on the router and keeps them alive. It tries NAT-PMP with the gateway first,
 * then UPnP from the local address. Map forwards a port and records it, and its first success
 * starts a thread that re-forwards every recorded mapping each renewEvery, holding mu_. Close sets
 * stop_, removes each mapping with a zero lease, wakes the thread and joins it; the destructor
 * calls Close. The connection, its method and the public address are all kept under mu_.
 */
#include "host/port_mapper.h"

#include "host/gateway.h"
#include "host/natpmp_client.h"
#include "host/public_address.h"
#include "host/upnp_gateway.h"

namespace fz {

PortMapper::PortMapper(Logger log, std::optional<std::string> gateway)
    : log_(std::move(log)), gateway_(std::move(gateway)) {
  // With no gateway, local_ stays empty and UPnP is never tried.
  if (gateway_) local_ = localIP(*gateway_);
}

PortMapper::~PortMapper() {
  Close();
}

std::string PortMapper::Method() const {
  std::lock_guard lock(mu_);
  return method_;
}

std::string PortMapper::PublicIP() const {
  std::lock_guard lock(mu_);
  return publicIP_;
}

bool PortMapper::connect() {
  // The connection is attempted once; later calls repeat that outcome without retrying.
  if (tried_) return pmp_ || upnp_;
  if (!gateway_) return false;
  tried_ = true;
  std::string outside;
  if ((pmp_ = NatPmpClient::connect(*gateway_, outside))) {
    method_ = "NAT-PMP";
    publicIP_ = outside;
  } else if (local_ && (upnp_ = UpnpGateway::discover(*local_, log_))) {
    method_ = "UPnP";
    publicIP_ = upnp_->externalIPAddress().value_or("");
  } else {
    return false;
  }
  // An answer that is no address tells nothing about the outside.
  if (!isIPAddress(publicIP_)) publicIP_.clear();
  return true;
}

bool PortMapper::forward(const Mapping& m, int leaseSeconds) {
  if (pmp_) return pmp_->forward(m.port, m.proto, static_cast<uint32_t>(leaseSeconds));
  // Under UPnP a zero lease deletes the mapping, matching NAT-PMP, where a lease of 0 removes it.
  if (upnp_ && leaseSeconds == 0) return upnp_->deletePortMapping(m.port, m.proto).empty();
  if (upnp_)
    return upnp_->addPortMapping(m.port, m.proto, local_.value_or(""), leaseSeconds).empty();
  return false;
}

bool PortMapper::Map(int port, const std::string& protocol) {
  std::string refused;
  {
    std::lock_guard lock(mu_);
    if (stop_ || !connect()) return false;
    Mapping m{port, protocol};
    if (forward(m, kLeaseSeconds)) {
      mappings_.push_back(m);
      // Only the first recorded mapping starts the renewal thread; later ones join the list it
      // walks.
      if (mappings_.size() == 1) renewal_ = std::thread([this] { renew(); });
      return true;
    }
    refused = "The router (" + method_ + ") refused to forward " + protocol + " " +
              std::to_string(port) + ".";
    // Only the first refusal is kept, for Describe.
    if (refusal_.empty()) refusal_ = refused;
  }
  if (log_) log_(refused);
  return false;
}

void PortMapper::renew() {
  std::unique_lock lock(mu_);
  // The wait ends early once stop_ is set. Failed renewals are ignored, and the next round retries
  // them.
  while (!stopped_.wait_for(lock, renewEvery, [this] { return stop_; })) {
    for (const Mapping& m : mappings_)
      forward(m, kLeaseSeconds);
  }
}

void PortMapper::Close() {
  std::thread renewal;
  {
    std::lock_guard lock(mu_);
    stop_ = true;
    for (const Mapping& m : mappings_)
      forward(m, 0);
    mappings_.clear();
    // The thread is joined outside the lock, because renew must take mu_ again to see stop_.
    renewal.swap(renewal_);
  }
  stopped_.notify_all();
  if (renewal.joinable()) renewal.join();
}

std::string PortMapper::Describe() const {
  std::lock_guard lock(mu_);
  if (!gateway_) return "No router found (is this computer online?).";
  if (!pmp_ && !upnp_)
    return "The router answered neither NAT-PMP nor UPnP, so friends outside can't reach this "
           "computer directly. Turn on UPnP on the router, or forward the ports by hand.";
  if (!refusal_.empty()) return refusal_;
  // A private or shared outside address means another NAT sits in front of the router.
  if (!publicIP_.empty() && !isPublic(publicIP_))
    return "The router's outside address is " + publicIP_ +
           ", which is not public: your ISP (or another router) sits in front of it (CGNAT or "
           "double NAT). Friends outside can't reach you directly.";
  return "Ports open via " + method_ + "; public address " +
         (publicIP_.empty() ? std::string("unknown") : publicIP_) + ".";
}

}  // namespace fz
