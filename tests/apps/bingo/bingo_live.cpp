// Bingo over real sockets with a movie that has a subtitle file beside it: the file is found
// and read as the host reads it, offered to the guest service with the player's clock, and a
// guest's Bingo calls the subtitle words as the clock passes their lines.
#include <gtest/gtest.h>

#include <fstream>

#include "apps/bingo/card.h"
#include "apps/dictionary.h"
#include "apps/live_hosting.h"
#include "apps/nouns.h"
#include "media/cue.h"
#include "media/tracks.h"
#include "support/make_media.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

constexpr const char* kKey = "BingoLiveKey_012345678";

std::string srtTime(int seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "00:%02d:%02d,000", seconds / 60, seconds % 60);
  return text;
}

// Fifty nouns the pool takes, one a line, a line every 2 s from 10 s on.
std::vector<std::string> writeSrt(const std::string& path) {
  std::vector<std::string> words;
  for (std::string_view noun : apps::nouns()) {
    if (noun.size() >= 4 && !apps::bingo::isStopWord(noun) && apps::IsWord(noun))
      words.emplace_back(noun);
    if (words.size() == 50) break;
  }
  std::ofstream srt(path);
  for (size_t i = 0; i < words.size(); ++i) {
    int at = 10 + 2 * int(i);
    srt << i + 1 << "\n"
        << srtTime(at) << " --> " << srtTime(at + 1) << "\n"
        << "<i>The " << words[i] << "!</i>\n\n";
  }
  return words;
}

TEST(BingoLive, CallsTheSubtitleWordsAsTheFilmPlays) {
  test::TempDir folder;
  std::string movie = folder / "movie.mp4";
  ASSERT_TRUE(test::makeMovie(movie));
  std::vector<std::string> words = writeSrt(folder / "movie.srt");
  std::vector<Track> tracks = findSubtitles(movie);
  ASSERT_EQ(tracks.size(), 1u);
  std::vector<Cue> cues = fz::cues(tracks[0], movie, 0);
  ASSERT_EQ(cues.size(), words.size());

  auto opened = openParty(folder / "party.sqlite", "");
  ASSERT_TRUE(opened.party) << opened.error;
  test::InProcess hosting(opened.party, kKey);
  Chat& chat = hosting.web().chat();
  chat.setPlaying(movie, "Movie", false);
  chat.setSubtitles("tok", {SubTrack{"0", "English", "en", true, cues}});
  chat.setPosition("tok", 5);

  test::GuestSocket ann(hosting.port(), kKey);
  ASSERT_TRUE(ann.upgraded());
  ann.nextOf("hello");
  ann.send({{"type", "join"}, {"name", "Ann"}});
  ann.send({{"type", "app_open"}, {"name", "bingo"}});
  Json open = test::appsWhere(ann, "open");
  ASSERT_EQ(open["op"], "open");
  int64_t id = open["app"]["id"];
  Json view = open["app"]["view"];
  EXPECT_EQ(view["movie"], true);
  ASSERT_EQ(view["card"].size(), 25u);
  for (const Json& word : view["card"])
    if (word != "") {
      EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;
    }

  // The clock runs on from 9 s: the lines at 10, 12 and 14 s call their words in turn.
  chat.setPosition("tok", 9);
  Json heard = test::viewWhere(ann, id, [&](const Json& v) { return v["recent"].size() >= 3; });
  ASSERT_FALSE(heard.is_null());
  EXPECT_EQ(heard["recent"][0], words[2]);
  EXPECT_EQ(heard["recent"][1], words[1]);
  EXPECT_EQ(heard["recent"][2], words[0]);

  // A jump ahead calls nothing for the lines skipped.
  chat.setPosition("tok", 60);
  Json later = test::viewWhere(ann, id, [&](const Json& v) {
    return v["recent"].size() >= 4 && v["recent"][0] != words[3];
  });
  ASSERT_FALSE(later.is_null());
  EXPECT_EQ(later["recent"][0], words[(62 - 10) / 2]) << "the first line after the jump";
}

}  // namespace
}  // namespace fz
