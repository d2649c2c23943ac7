// NAT-PMP (RFC 6886) with a router, through libnatpmp: the outside address and port
// mappings. The client talks only to the gateway it was given; PCP is not spoken.
#pragma once

#include <natpmp.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace fz {

class NatPmpClient {
 public:
  // How long one exchange with the router may take, retries included.
  static constexpr std::chrono::milliseconds kExchangeLimit{4000};

  // Asks the gateway for its outside address; a client when it answered, with the address
  // in `publicAddress`. A router that answers in another version (PCP) counts as silent.
  static std::unique_ptr<NatPmpClient> connect(const std::string& gateway,
                                               std::string& publicAddress);
  ~NatPmpClient();
  NatPmpClient(const NatPmpClient&) = delete;
  NatPmpClient& operator=(const NatPmpClient&) = delete;

  // Maps the port to the same number outside for "TCP" or "UDP"; a lease of 0 removes it.
  // True when the router granted exactly that port (or removed it).
  bool forward(int port, const std::string& protocol, uint32_t leaseSeconds);

 private:
  NatPmpClient() = default;
  // Waits for the answer to the request just sent; the answer of the given kind, or
  // nothing on an error code, silence or a malformed answer.
  std::optional<natpmpresp_t> answer(uint16_t kind);

  natpmp_t n_{};
  bool open_ = false;
};

}  // namespace fz
