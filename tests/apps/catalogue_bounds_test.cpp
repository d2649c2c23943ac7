// The registry's rows in picker order, and the command catalogue's bounds for the kinds whose
// own rules are wider than a first sketch of the catalogue: each field as its activity reads it.
#include <gtest/gtest.h>

#include "apps/registry.h"

namespace fz::apps {
namespace {

TEST(Registry, KindsKeepThePickerOrder) {
  std::vector<std::string> names;
  for (const Kind& kind : kinds())
    names.push_back(kind.Name);
  // Kinds still to land (the call and the documents) take their places between these.
  EXPECT_EQ(names, (std::vector<std::string>{"graffiti", "stickies", "room", "bingo", "wordgrid",
                                             "tiles", "anagram", "sketch", "blanks", "spies",
                                             "werewolf", "poll", "reel"}));
  const Kind* stickies = findKind("stickies");
  ASSERT_NE(stickies, nullptr);
  EXPECT_TRUE(stickies->Glass);
  EXPECT_EQ(stickies->Size, "bare");
  EXPECT_EQ(findKind("spies")->Min, 4);
  EXPECT_EQ(findKind("werewolf")->Icon, "moon-star");
  EXPECT_EQ(findKind("reel")->Title, "Graffiti Reel");
  EXPECT_TRUE(findKind("reel")->Commands().empty());
}

struct Bound {
  std::string kind, word, field;
  double lo, hi;
  size_t max;
};

TEST(Catalogue, FieldsCarryTheBoundsTheActivitiesApply) {
  std::vector<Command> all = commands();
  auto find = [&](const Bound& b) -> const Field* {
    for (const Command& c : all)
      if (c.Kind == b.kind && c.Word == b.word)
        for (const Field& f : c.Fields)
          if (f.Name == b.field) return &f;
    return nullptr;
  };
  for (const Bound& b : std::vector<Bound>{
           {"werewolf", "kill", "i", 0, 15, 0},
           {"werewolf", "see", "i", 0, 15, 0},
           {"werewolf", "exile", "i", 0, 16, 0},  // 16 players and "nobody"
           {"spies", "clue", "word", 0, 0, 30},
           {"spies", "clue", "n", 0, 9, 0},
           {"spies", "pick", "i", 0, 24, 0},
           {"stickies", "add", "text", 0, 0, 280},
           {"stickies", "add", "at", 0, 864000, 0},
           {"stickies", "add", "page", 1, 100000, 0},
           {"stickies", "move", "sid", 1, 1073741824, 0},
           {"stickies", "color", "sid", 1, 1073741824, 0},
           {"stickies", "remove", "sid", 1, 1073741824, 0},
           {"room", "go", "x", 0, 1, 0},
           {"poll", "vote", "i", 0, 5, 0},
       }) {
    const Field* f = find(b);
    ASSERT_NE(f, nullptr) << b.kind << " " << b.word << " " << b.field;
    EXPECT_EQ(f->Lo, b.lo) << b.kind << " " << b.word << " " << b.field;
    EXPECT_EQ(f->Hi, b.hi) << b.kind << " " << b.word << " " << b.field;
    EXPECT_EQ(f->Max, b.max) << b.kind << " " << b.word << " " << b.field;
  }
}

}  // namespace
}  // namespace fz::apps
