/*
 * Dispatches on the first argument to one of three roles that run instead of the normal program;
 * any other first argument, or none, returns nothing so the caller carries on.
 */
#include "site/process/hidden_roles.h"

#include <string_view>

#include "site/box.h"
#include "site/limited_run.h"
#include "site/process/site_side.h"
#include "site/run_boxed.h"

namespace fz {

std::optional<int> runHiddenRole(int argc, char** argv) {
  std::string_view first = argc > 1 ? argv[1] : "";
  if (first == kBoxArgument) return runBoxed(argc, argv);
  if (first == kLimitsArgument) return runLimited(argc, argv);
  if (first == "--site") return siteMain();
  return std::nullopt;
}

}  // namespace fz
