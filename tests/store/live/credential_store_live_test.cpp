// Deleting our login passwords from a real Secret Service: a keyring daemon of the test's own,
// on a session bus of its own (see secret_session.sh).
#include <gtest/gtest.h>

#include "store/credential_store.h"
#include "store/secret_schema.h"

namespace fz::test {
namespace {

const SecretSchema* loginSchema() {
  static const SecretSchema schema = siteSchema(kLoginSchema);
  return &schema;
}

const SecretSchema* otherSchema() {
  static const SecretSchema schema = siteSchema("org.example.Other");
  return &schema;
}

void store(const SecretSchema* schema, const char* site, const char* password) {
  GError* error = nullptr;
  secret_password_store_sync(schema, SECRET_COLLECTION_DEFAULT, site, password, nullptr, &error,
                             "site", site, nullptr);
  ASSERT_EQ(error, nullptr) << error->message;
}

bool found(const SecretSchema* schema, const char* site) {
  GError* error = nullptr;
  gchar* password = secret_password_lookup_sync(schema, nullptr, &error, "site", site, nullptr);
  if (error) g_error_free(error);
  bool there = password != nullptr;
  secret_password_free(password);
  return there;
}

TEST(SecretServiceLive, ForgetsEveryLoginOfOurSchemaAndNothingElse) {
  store(loginSchema(), "example.com", "one");
  store(loginSchema(), "example.org", "two");
  store(otherSchema(), "example.com", "theirs");
  ASSERT_TRUE(found(loginSchema(), "example.com"));

  EXPECT_EQ(systemCredentials()->forgetAll(), "");
  EXPECT_FALSE(found(loginSchema(), "example.com"));
  EXPECT_FALSE(found(loginSchema(), "example.org"));
  EXPECT_TRUE(found(otherSchema(), "example.com"));
  // Nothing left to delete is no failure.
  EXPECT_EQ(systemCredentials()->forgetAll(), "");
}

}  // namespace
}  // namespace fz::test
