#include <gtest/gtest.h>

#include "media/filter_text.h"

namespace fz {
namespace {

TEST(FilterPath, EscapesWhatTheGraphAndTheOptionParserRead) {
  struct Case {
    std::string path, escaped;
  };
  const Case cases[] = {
      {"/films/plain movie.mkv", "/films/plain movie.mkv"},
      {"/films/a:b.srt", "/films/a\\:b.srt"},
      {"C:\\films\\x.srt", "C\\:\\\\films\\\\x.srt"},
      // A quote leaves the graph's quoting, stands escaped twice over, and reopens it.
      {"/films/it's.srt", "/films/it\\'\\''s.srt"},
      {"/f/[a],b;c=d.srt", "/f/[a],b;c=d.srt"},  // safe between the quotes
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(filterPath(c.path), c.escaped) << c.path;
}

TEST(SoundShift, MovesTheSoundLaterOrEarlier) {
  struct Case {
    double seconds;
    std::string filter;
  };
  const Case cases[] = {
      {0.25, "adelay=delays=250:all=1"},
      {-0.25, "atrim=start=0.250,asetpts=PTS-STARTPTS"},
      {1.9996, "adelay=delays=2000:all=1"},
      {-0.0004, ""},  // rounds to no shift
      {0, ""},
      {-3.5, "atrim=start=3.500,asetpts=PTS-STARTPTS"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(soundShift(c.seconds), c.filter) << c.seconds;
}

}  // namespace
}  // namespace fz
