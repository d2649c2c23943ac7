// The App's operations as the window page calls them: by name, with JSON arguments.
#pragma once

#include "app/shell/shell.h"

namespace fz {

class App;

class AppBindings : public Bindings {
 public:
  explicit AppBindings(App& app) : app_(app) {}
  std::optional<Json> call(const std::string& name, const Json& args) override;

 private:
  App& app_;  // owned by main; outlives every shell that calls through this
};

}  // namespace fz
