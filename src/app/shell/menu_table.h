// The application menu as the browser shell keeps it: every item gets an id that the
// page sends back when the item is chosen. Ids are never reused, so a page that still
// shows an older menu cannot run the wrong item.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell.h"

namespace fz {

class MenuTable {
 public:
  // Replaces the menu and gives it as JSON for the page: a list of
  // {id, label, shortcut, enabled, checked, role, children}.
  Json set(const std::vector<MenuItem>& menu);

  // The item of the current menu with that id (without its children).
  std::optional<MenuItem> find(const std::string& id) const;

 private:
  Json add(const MenuItem& item);

  mutable std::mutex mu_;
  std::map<std::string, MenuItem> items_;
  uint64_t nextId_ = 1;
};

}  // namespace fz
