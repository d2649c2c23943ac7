#include "store/credential_store.h"

#ifdef FZ_HAS_LIBSECRET
#include "store/secret_schema.h"
#endif

namespace fz {

namespace {

#ifdef FZ_HAS_LIBSECRET

// The user's Secret Service, reached through libsecret over the session bus.
class SecretService : public CredentialStore {
 public:
  std::string forgetAll() override {
    static const SecretSchema schema = siteSchema(kLoginSchema);
    // No attributes: every item of the schema.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    GError* error = nullptr;
    secret_password_clearv_sync(&schema, attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (!error) return "";
    // Without a session bus, or with nobody owning the Secret Service's name, the failure
    // comes from the bus itself.
    bool unreachable = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                       error->domain == G_SPAWN_ERROR;
    std::string text = unreachable ? kNoCredentialStore : error->message;
    g_error_free(error);
    return text;
  }
};

#else

class NoCredentialStore : public CredentialStore {
 public:
  std::string forgetAll() override { return kNoCredentialStore; }
};

#endif

}  // namespace

std::unique_ptr<CredentialStore> systemCredentials() {
#ifdef FZ_HAS_LIBSECRET
  return std::make_unique<SecretService>();
#else
  return std::make_unique<NoCredentialStore>();
#endif
}

}  // namespace fz
