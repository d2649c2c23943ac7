// The system's store of login passwords, as far as Fizzmoot keeps anything in it: items of
// one schema, one per site.
#pragma once

#include <memory>
#include <string>

namespace fz {

// The schema of the login passwords Fizzmoot keeps, and the attribute naming their site.
inline constexpr const char* kLoginSchema = "app.fizzmoot.Fizzmoot.Login";
inline constexpr const char* kLoginSiteAttribute = "site";

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // Deletes every password of the login schema. An error text, empty on success;
  // kNoCredentialStore when no store answers.
  virtual std::string forgetAll() = 0;
};

inline constexpr const char* kNoCredentialStore = "no secret service is running";

// The Secret Service of the user's session (through libsecret), or, in a build without
// libsecret, a store that always answers kNoCredentialStore.
std::unique_ptr<CredentialStore> systemCredentials();

}  // namespace fz
