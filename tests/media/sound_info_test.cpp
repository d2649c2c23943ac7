/*
 * Checks how soundInfoOf turns an inspection into a SoundInfo (hasPicture, coverStream, title,
 * artist). It then runs soundInfo and extractCover on files that makeMedia builds with ffmpeg. The
 * last test points TMPDIR at its own folder so it can count the temporary files left behind.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "media/sound_info.h"
#include "media/temp_file.h"
#include "media_maker.h"
#include "stream_test_support.h"
#include "temp_folder.h"

namespace fz {
namespace {

// Streams differ only in Kind and Cover; the codec is always "x".
StreamInfo stream(const std::string& kind, bool cover = false) {
  StreamInfo info;
  info.Kind = kind;
  info.Codec = "x";
  info.Cover = cover;
  return info;
}

TEST(SoundInfoOf, TellsMoviesFromSoundFiles) {
  struct Case {
    std::string name;
    Inspection inspection;
    SoundInfo info;
  };
  // Only a video stream that isn't a cover sets hasPicture. coverStream counts Video streams, so
  // in the third case the plain video is 0 and the first cover is 1. An inspection with an error
  // plays as a movie and drops its title and artist.
  const Case cases[] = {
      {"movie", {"Film", "", {stream("Video"), stream("Audio")}, "", 60}, {true, -1, "Film", ""}},
      {"song with cover",
       {"Song", "Band", {stream("Audio"), stream("Video", true)}, "", 60},
       {false, 0, "Song", "Band"}},
      {"the first cover counts among picture streams",
       {"",
        "",
        {stream("Video"), stream("Audio"), stream("Video", true), stream("Video", true)},
        "",
        1},
       {true, 1, "", ""}},
      {"song without cover", {"", "Band", {stream("Audio")}, "", 60}, {false, -1, "", "Band"}},
      {"unreadable: played as a movie", {"T", "A", {}, "Invalid data", 0}, {true, -1, "", ""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(soundInfoOf(c.inspection), c.info) << c.name;
}

TEST(SoundInfo, ReadsARealSongAndExtractsItsCover) {
  test::TempFolder folder;
  std::string picture = folder.file("cover.png");
  test::makeMedia({"-f", "lavfi", "-i", "color=c=red:s=64x48:d=1", "-frames:v", "1", picture});
  std::string song = folder.file("song.mp3");
  // The title mixes quotes, a colon and a percent sign, so the check below shows that tags come
  // back unaltered.
  test::makeMedia({"-f",
                   "lavfi",
                   "-i",
                   "sine=f=440:d=1",
                   "-i",
                   picture,
                   "-map",
                   "0",
                   "-map",
                   "1",
                   "-c:a",
                   "libmp3lame",
                   "-c:v",
                   "png",
                   "-disposition:v",
                   "attached_pic",
                   "-metadata",
                   "title=It's \"Song\": 100%",
                   "-metadata",
                   "artist=The Band",
                   "-id3v2_version",
                   "3",
                   song});

  SoundInfo info = soundInfo(song);
  EXPECT_EQ(info, (SoundInfo{false, 0, "It's \"Song\": 100%", "The Band"}));

  // The copy lands in tempFolder() and starts with the PNG signature, and the test removes it
  // itself.
  std::string cover = extractCover(song, info.coverStream);
  ASSERT_FALSE(cover.empty());
  EXPECT_EQ(std::filesystem::path(cover).parent_path().string(), tempFolder());
  EXPECT_EQ(test::readFile(cover).substr(0, 8), "\x89PNG\r\n\x1a\n");
  removeTempFiles({cover});

  // A missing file reads like the unreadable case above and is played as a movie.
  EXPECT_TRUE(soundInfo(folder.file("gone.mp3")).hasPicture);
}

TEST(ExtractCover, LeavesNothingBehindWhenThereIsNoCover) {
  test::TempFolder folder;
  std::string song = folder.file("plain.wav");
  test::makeMedia({"-f", "lavfi", "-i", "sine=f=440:d=0.5", song});
  // A temporary folder of this test's own, so that other tests' files don't count.
  std::string own = folder.file("tmp");
  std::filesystem::create_directory(own);
  const char* saved = std::getenv("TMPDIR");
  std::string previous = saved ? saved : "";
  setenv("TMPDIR", own.c_str(), 1);
  // Counts the entries whose names start with the prefix that the temp-file helpers give their
  // files.
  auto left = [&] {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(own))
      n += entry.path().filename().string().rfind("fizzmoot-", 0) == 0 ? 1 : 0;
    return n;
  };
  // A file without a picture stream and a missing file both give an empty path and leave no
  // temporary file behind.
  EXPECT_EQ(extractCover(song, 0), "");
  EXPECT_EQ(extractCover(folder.file("gone.mp3"), 0), "");
  EXPECT_EQ(left(), 0u);
  if (saved)
    setenv("TMPDIR", previous.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
}  // namespace fz
