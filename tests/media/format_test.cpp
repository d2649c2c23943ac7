/*
 * Checks the page's text helpers: play times as h:mm:ss, file sizes in KB, MB or GB, and titles
 * made from file names by dropping the extension, separators and release tags.
 */
#include "media/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fz {
namespace {

TEST(FormatTime, PrintsHoursMinutesAndSeconds) {
  struct Case {
    double seconds;
    const char* want;
  };
  // Seconds are truncated, not rounded: 3725.9 is 1 hour, 2 minutes and 5 seconds, and the hours
  // have no upper limit.
  for (const Case& c : std::initializer_list<Case>{
           {0, "0:00:00"},
           {42, "0:00:42"},
           {59.999, "0:00:59"},
           {3725.9, "1:02:05"},
           {3909, "1:05:09"},
           {36000, "10:00:00"},
           {360000 + 61, "100:01:01"},
           // Nonsense lengths show as nothing played rather than as garbage.
           {-5, "0:00:00"},
           {std::nan(""), "0:00:00"},
           {std::numeric_limits<double>::infinity(), "0:00:00"},
       }) {
    EXPECT_EQ(formatTime(c.seconds), c.want) << c.seconds;
  }
}

TEST(FormatBytes, PicksTheUnitBySize) {
  struct Case {
    int64_t bytes;
    const char* want;
  };
  constexpr int64_t kMiB = int64_t{1} << 20, kGiB = int64_t{1} << 30;
  // Below 1 MiB the size is whole kilobytes rounded down but never under 1, so 0, -1 and 1023 all
  // show "1 KB". From 1 MiB one decimal is rounded, which lets kGiB - 1 show as "1024.0 MB".
  for (const Case& c : std::initializer_list<Case>{
           {0, "1 KB"},
           {-1, "1 KB"},
           {1023, "1 KB"},
           {2048, "2 KB"},
           {kMiB - 1, "1023 KB"},
           {kMiB, "1.0 MB"},
           {kMiB * 3 / 2, "1.5 MB"},
           {kGiB - 1, "1024.0 MB"},
           {kGiB, "1.0 GB"},
           {kGiB * 25 / 10, "2.5 GB"},
       }) {
    EXPECT_EQ(formatBytes(c.bytes), c.want) << c.bytes;
  }
}

TEST(DisplayTitle, TitlesFileNames) {
  struct Case {
    const char* path;
    const char* want;
  };
  // Small words such as "of" and "the" stay lower case after the first word. A name with a capital
  // in its kept words, like "film.H.264" or "FILM.2001", keeps its case, and when dropping the
  // extension would leave only dots the whole file name is kept.
  for (const Case& c : std::initializer_list<Case>{
           {"/films/the.big.sleep.1946.1080p.bluray.x264.mkv", "The Big Sleep 1946"},
           {"/films/My Movie (2019).mp4", "My Movie (2019)"},
           {"Some_Show.S01E02.720p.mkv", "Some Show S01E02"},
           {"some_show.s01e02.720p.mkv", "Some Show S01E02"},
           {"a.tale.of.two.cities.avi", "A Tale of Two Cities"},
           {"return.of.the.king.mkv", "Return of the King"},
           // A release tag is matched on its part before "-", from the second word on.
           {"movie.name.web-dl.mkv", "Movie Name Web-dl"},
           {"movie.name.webdl-group.mkv", "Movie Name"},
           {"movie.x264-GROUP.mkv", "Movie"},
           {"1080p.clip.mp4", "1080p Clip"},
           {"film.H.264.mkv", "film H 264"},
           {"film.h264.mkv", "Film"},
           {"FILM.2001.HEVC.mkv", "FILM 2001"},
           {"run..of___words.mp4", "Run of Words"},
           // The extension is removed in the case it has in the path.
           {"/x/the.matrix.MKV", "The Matrix"},
           {"/dir.with.dots/noext", "Noext"},
           {"émile.zola.mkv", "Émile Zola"},
           {"/x/.mkv", ".mkv"},
           {"/x/...mkv", "...mkv"},
       }) {
    EXPECT_EQ(displayTitle(c.path), c.want) << c.path;
  }
}

}  // namespace
}  // namespace fz
