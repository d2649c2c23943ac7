/*
 * Numbers a menu tree for the page and keeps each item, without its children, under its id. set()
 * holds the lock while the recursive add() walks the tree.
 */
#include "app/shell/menu_table.h"

namespace fz {

Json MenuTable::set(const std::vector<MenuItem>& menu) {
  std::lock_guard lock(mu_);
  items_.clear();
  Json list = Json::array();
  for (const MenuItem& item : menu)
    list.push_back(add(item));
  return list;
}

Json MenuTable::add(const MenuItem& item) {
  // Children are numbered after their parent, depth first: a parent with two children gets 1 and
  // its children 2 and 3. The counter is never reset, so ids keep rising across set() calls.
  std::string id = std::to_string(nextId_++);
  Json children = Json::array();
  for (const MenuItem& child : item.children)
    children.push_back(add(child));
  MenuItem kept = item;
  kept.children.clear();
  items_[id] = std::move(kept);
  return Json{{"id", id},
              {"label", item.label},
              {"shortcut", item.shortcut},
              {"enabled", item.enabled},
              {"checked", item.checked},
              {"role", item.role},
              {"children", std::move(children)}};
}

std::optional<MenuItem> MenuTable::find(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = items_.find(id);
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

}  // namespace fz
