// libsecret's description of a schema whose items carry one attribute, the site. Only for
// builds with libsecret.
#pragma once

#include <libsecret/secret.h>

#include "store/credential_store.h"

namespace fz {

inline SecretSchema siteSchema(const char* name) {
  SecretSchema schema{};
  schema.name = name;
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0] = {kLoginSiteAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;  // the zeroed attribute after "site" ends the list
}

}  // namespace fz
