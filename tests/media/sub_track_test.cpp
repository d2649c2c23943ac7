/*
 * Checks the JSON forms of Cue and SubTrack, and how CueKey orders map entries.
 */
#include <gtest/gtest.h>

#include <map>

#include "media/sub_track.h"

namespace fz {
namespace {

TEST(CueJson, IsAnArrayOfStartEndAndText) {
  EXPECT_EQ(Json(Cue{12.5, 15.25, "Hello\n\"there\""}).dump(),
            R"([12.5,15.25,"Hello\n\"there\""])");
  std::vector<Cue> list = {{0, 1, "a"}, {3, 4.5, "b"}};
  // A Cue is written as a [start, end, text] array, and whole seconds are still printed as doubles
  // such as 0.0.
  EXPECT_EQ(Json(list).dump(), R"([[0.0,1.0,"a"],[3.0,4.5,"b"]])");
}

TEST(SubTrackJson, LeavesTheCuesOut) {
  SubTrack track{"1", "English (forced)", "eng", true, {{1, 2, "x"}}};
  EXPECT_EQ(Json(track).dump(),
            R"js({"id":"1","label":"English (forced)","lang":"eng","default":true})js");
}

TEST(CueKey, TellsMoviesTracksAndOffsetsApart) {
  std::map<CueKey, int> cache;
  cache[{"/films/a.mkv", "s:0", 0}] = 1;
  cache[{"/films/a.mkv", "s:0", 0.5}] = 2;
  cache[{"/films/a.mkv", "s:1", 0}] = 3;
  cache[{"/films/b.mkv", "s:0", 0}] = 4;
  // It has the same movie, stream and offset as the first key, so it overwrites the 1 instead of
  // adding an entry.
  cache[{"/films/a.mkv", "s:0", 0}] = 5;
  EXPECT_EQ(cache.size(), 4u);
  EXPECT_EQ((cache[{"/films/a.mkv", "s:0", 0}]), 5);
}

}  // namespace
}  // namespace fz
