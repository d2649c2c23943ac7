/*
 * Checks that burnChoice turns the subtitle settings and the movie's tracks into what gets burned
 * into the picture: a text stream, a picture stream, a separate file, or nothing.
 */
#include <gtest/gtest.h>

#include "media/burn_choice.h"

namespace fz {
namespace {

TEST(BurnChoice, FollowsTheSettingsToATrack) {
  std::vector<Track> tracks = {
      {"s:0", "embedded", 0, "subrip", "", "eng", "English", true},
      {"s:1", "embedded", 1, "hdmv_pgs_subtitle", "", "fre", "French [picture: burn-in only]",
       false},
      {"s:2", "embedded", 2, "ass", "", "ger", "German", true},
      {"file:/films/movie.es.srt", "file", 0, "", "/films/movie.es.srt", "es",
       "Spanish (movie.es.srt)", true},
  };
  struct Case {
    std::string name;
    SubsSettings settings;
    BurnChoice choice;
  };
  // Expected values read as file path, text-stream index, picture-stream index, the settings'
  // number and a flag. Something is picked only in mode "burn" with a known id, and the index
  // comes from the track's own index field; an unknown id such as "s:7" sets the flag and zeroes
  // the number.
  const Case cases[] = {
      {"a text stream", {"burn", "s:2", 1.5, {}}, {"", 2, -1, 1.5, false}},
      {"a picture stream", {"burn", "s:1", -2, {}}, {"", -1, 1, -2, false}},
      {"a file",
       {"burn", "file:/films/movie.es.srt", 3, {}},
       {"/films/movie.es.srt", -1, -1, 3, false}},
      {"the first stream", {"burn", "s:0", 0, {}}, {"", 0, -1, 0, false}},
      {"a track that is gone", {"burn", "s:7", 4, {}}, {"", -1, -1, 0, true}},
      {"burning without a track", {"burn", "", 4, {}}, {"", -1, -1, 0, false}},
      {"offered to guests", {"viewers", "s:0", 4, {}}, {"", -1, -1, 0, false}},
      {"off", {}, {"", -1, -1, 0, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(burnChoice(c.settings, tracks), c.choice) << c.name;
}

}  // namespace
}  // namespace fz
