/*
 * Starts no in-process guest service: it returns no site and no error.
 */
#include "host/guest_site.h"
#include "host/host.h"

namespace fz {

StartedSite startWeb(Host&) {
  return {nullptr, ""};
}

}  // namespace fz
