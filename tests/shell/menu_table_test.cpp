/*
 * Tests `MenuTable`, which turns a tree of `MenuItem` values into JSON for the page and keeps the
 * items so that an id sent back can be found again. Each call to `set` replaces the whole table
 * and hands out fresh ids, so ids from an earlier menu stop resolving.
 */
#include "app/shell/menu_table.h"

#include <gtest/gtest.h>

#include <set>

namespace fz {
namespace {

// Builds Edit with an undo item whose action counts its calls, a default-constructed separator and
// a cut item with a role, plus Party holding one disabled, checked item.
std::vector<MenuItem> sampleMenu(int& undone) {
  MenuItem undo{"Undo Remove", "Ctrl+Z", true, false, "", [&undone] { ++undone; }, {}};
  MenuItem separator;
  MenuItem cut{"Cut", "Ctrl+X", true, false, "cut", nullptr, {}};
  MenuItem sealed{"Encryption Is On", "", false, true, "", nullptr, {}};
  MenuItem edit{"Edit", "", true, false, "", nullptr, {undo, separator, cut}};
  MenuItem party{"Party", "", true, false, "", nullptr, {sealed}};
  return {edit, party};
}

TEST(MenuTable, DescribesTheMenuWithIdsForThePage) {
  int undone = 0;
  MenuTable table;
  Json menu = table.set(sampleMenu(undone));
  ASSERT_EQ(menu.size(), 2u);
  const Json& edit = menu[0];
  EXPECT_EQ(edit["label"], "Edit");
  ASSERT_EQ(edit["children"].size(), 3u);
  const Json& undo = edit["children"][0];
  EXPECT_EQ(undo["label"], "Undo Remove");
  EXPECT_EQ(undo["shortcut"], "Ctrl+Z");
  EXPECT_EQ(undo["enabled"], true);
  // A default `MenuItem` reaches the page with an empty label, which is how the separator shows
  // up.
  EXPECT_EQ(edit["children"][1]["label"], "");
  EXPECT_EQ(edit["children"][2]["role"], "cut");
  const Json& sealed = menu[1]["children"][0];
  EXPECT_EQ(sealed["enabled"], false);
  EXPECT_EQ(sealed["checked"], true);

  // Ids of parents, leaves and the separator are collected, and five distinct values show that
  // each item gets its own id.
  std::set<std::string> ids;
  for (const Json& item : {edit, undo, edit["children"][1], menu[1], sealed})
    ids.insert(item["id"].get<std::string>());
  EXPECT_EQ(ids.size(), 5u);
}

TEST(MenuTable, FindsItemsOfTheCurrentMenuOnly) {
  int undone = 0;
  MenuTable table;
  Json first = table.set(sampleMenu(undone));
  std::string oldUndo = first[0]["children"][0]["id"];
  auto item = table.find(oldUndo);
  ASSERT_TRUE(item);
  // The found item keeps the action from `sampleMenu`, so calling it raises the captured counter
  // to 1.
  item->action();
  EXPECT_EQ(undone, 1);
  EXPECT_TRUE(item->children.empty());

  Json second = table.set(sampleMenu(undone));
  std::string newUndo = second[0]["children"][0]["id"];
  // Setting the same menu again gives new ids, so an id from the old menu finds nothing
  // afterwards.
  EXPECT_NE(newUndo, oldUndo);
  EXPECT_FALSE(table.find(oldUndo));
  EXPECT_TRUE(table.find(newUndo));
  EXPECT_FALSE(table.find("nonsense"));
}

}  // namespace
}  // namespace fz
