/*
 * Decides whether a client may perform an action on a path by scanning the configured internal
 * users for an entry that grants the action, admits the client address, and either is "any" or has
 * the same user and password as the request. It also decodes Basic credentials from an
 * Authorization header into the user and password that this check compares.
 */
#include "mediaserver/core/auth.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <regex>

namespace fz::mediaserver {
namespace {

// An empty permission path grants every path. A path starting with "~" is a pattern searched
// anywhere in the name, so "~^cam" grants "cam1". A pattern that fails to compile grants nothing.
bool grants(const InternalUser& user, std::string_view action, std::string_view pathName) {
  for (const auto& permission : user.permissions) {
    if (permission.action != action) continue;
    if (permission.path.empty()) return true;
    if (permission.path[0] == '~') {
      try {
        if (std::regex_search(std::string(pathName), std::regex(permission.path.substr(1)))) {
          return true;
        }
      } catch (const std::regex_error&) {
        continue;
      }
    } else if (permission.path == pathName) {
      return true;
    }
  }
  return false;
}

bool fromAllowedAddress(const InternalUser& user, const boost::asio::ip::address& client) {
  if (user.ips.empty()) return true;
  for (const auto& range : user.ips) {
    if (range.contains(client)) return true;
  }
  return false;
}

// CRYPTO_memcmp takes the same time whichever byte differs in equal-length texts; only the length
// check returns early.
bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

AuthResult authorize(const std::vector<InternalUser>& users, std::string_view action,
                     std::string_view pathName, const boost::asio::ip::address& client,
                     const std::optional<Credentials>& credentials) {
  // An "any" entry allows at once, but a failed password match keeps the scan going, so a later
  // "any" entry still admits the client. If some matching entry needs a password and none matched,
  // the caller asks for credentials instead of refusing.
  bool someoneWithPassword = false;
  for (const auto& user : users) {
    if (!grants(user, action, pathName) || !fromAllowedAddress(user, client)) continue;
    if (user.user == "any") return AuthResult::allowed;
    someoneWithPassword = true;
    if (credentials && sameText(credentials->user, user.user) &&
        sameText(credentials->pass, user.pass)) {
      return AuthResult::allowed;
    }
  }
  return someoneWithPassword ? AuthResult::askForCredentials : AuthResult::denied;
}

std::optional<Credentials> parseBasicAuthorization(std::string_view headerValue) {
  constexpr std::string_view prefix = "Basic ";
  if (headerValue.substr(0, prefix.size()) != prefix) return std::nullopt;
  std::string_view encoded = headerValue.substr(prefix.size());
  if (encoded.empty() || encoded.size() > 1024 || encoded.size() % 4 != 0) return std::nullopt;
  std::string decoded(encoded.size() / 4 * 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                               reinterpret_cast<const unsigned char*>(encoded.data()),
                               static_cast<int>(encoded.size()));
  if (length < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as decoded zero bytes, so "YQ==" yields 3 and removing the two
  // padding bytes leaves 1 real byte.
  size_t padding = encoded.size() - encoded.find_last_not_of('=') - 1;
  decoded.resize(static_cast<size_t>(length) - padding);
  auto colon = decoded.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return Credentials{decoded.substr(0, colon), decoded.substr(colon + 1)};
}

}  // namespace fz::mediaserver
