// Who may publish, read or use the API, from the configuration's internal users.
#pragma once

#include "mediaserver/core/config.h"

#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace fz::mediaserver {

struct Credentials {
  std::string user;
  std::string pass;
};

enum class AuthResult { allowed, askForCredentials, denied };

// An entry admits the request when its IPs hold the client's address, it grants the action
// on the path, and it is "any" or its user and password equal the given credentials.
AuthResult authorize(const std::vector<InternalUser>& users, std::string_view action,
                     std::string_view pathName, const boost::asio::ip::address& client,
                     const std::optional<Credentials>& credentials);

// Decodes the value of an "Authorization: Basic ..." header.
std::optional<Credentials> parseBasicAuthorization(std::string_view headerValue);

}  // namespace fz::mediaserver
