// Subtitle files, sound-track choice and the saved form of tracks (no ffmpeg needed).
#include "media/tracks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_folder.h"

namespace fz {
namespace {

// subtitleFile derives the language and label from the file name alone, so the files never have to
// exist.
TEST(SubtitleFile, ReadsLanguageAndForcedFromTheName) {
  struct Case {
    const char* subtitle;
    const char* movie;
    const char* lang;
    const char* label;
  };
  // Matching ignores case, and words split at dots, underscores and dashes. Movie.French.srt loses
  // its movie part and French gives fr, while a three-letter code such as fre stays as written.
  // pt-BR gives pt, sdhx and unforced name nothing, and forced_en yields en.
  for (const Case& c : std::initializer_list<Case>{
           {"/m/movie.en.forced.srt", "/m/movie.mkv", "en",
            "English (forced) (movie.en.forced.srt)"},
           {"/m/movie.srt", "/m/movie.mkv", "", "Subtitles (movie.srt)"},
           {"/m/Movie.French.srt", "/m/movie.mkv", "fr", "French (Movie.French.srt)"},
           {"/m/movie.fre.srt", "/m/movie.mkv", "fre", "French (movie.fre.srt)"},
           {"/m/MOVIE_German-FORCED.ass", "/m/movie.mkv", "de",
            "German (forced) (MOVIE_German-FORCED.ass)"},
           // The movie's name is dropped first, so "movie" can't be read as a language.
           {"/m/spanish.movie.srt", "/m/spanish.movie.mkv", "", "Subtitles (spanish.movie.srt)"},
           // Without a movie the whole name is read; the first word naming a language wins.
           {"/s/film.pt-BR.srt", "", "pt", "Portuguese (film.pt-BR.srt)"},
           {"/s/commentary.japanese.english.vtt", "", "ja",
            "Japanese (commentary.japanese.english.vtt)"},
           // Long words count only as English names; "forced" must stand alone.
           {"/m/movie.english-sdhx.unforced.srt", "/m/movie.mkv", "en",
            "English (movie.english-sdhx.unforced.srt)"},
           {"/m/movie.forced_en.srt", "/m/movie.mkv", "en", "English (movie.forced_en.srt)"},
           {"/m/movie.forced.srt", "/m/movie.mkv", "", "Subtitles (forced) (movie.forced.srt)"},
       }) {
    // Every file track has the key file: plus its path and index 0, and counts as text.
    Track track = subtitleFile(c.subtitle, c.movie);
    EXPECT_EQ(track.Lang, c.lang) << c.subtitle;
    EXPECT_EQ(track.Label, c.label) << c.subtitle;
    EXPECT_EQ(track.Key, std::string("file:") + c.subtitle);
    EXPECT_EQ(track.Kind, "file");
    EXPECT_EQ(track.Path, c.subtitle);
    EXPECT_TRUE(track.Text);
    EXPECT_EQ(track.Index, 0);
  }
}

// Only regular, visible files that are named after the movie (ignoring case) and have a subtitle
// extension count. The txt file, the directory, the hidden file and the other name are skipped.
TEST(SubtitlesBeside, FindsMatchingFilesInNameOrder) {
  test::TempFolder folder;
  std::string movie = folder.write("Movie.mkv", "not really a movie");
  folder.write("movie.fr.srt", "");
  folder.write("Movie.en.srt", "");
  folder.write("movie.de.vtt", "");
  folder.write(".movie.hidden.srt", "");
  folder.write("other.en.srt", "");
  folder.write("movie.en.txt", "");
  std::filesystem::create_directory(folder.file("movie.dir.srt"));

  std::vector<Track> tracks = subtitlesBeside(movie);
  std::vector<std::string> paths;
  for (const Track& track : tracks)
    paths.push_back(track.Path);
  // The order is the plain byte order of the names, so Movie.en.srt, with its capital M, comes
  // before movie.de.vtt.
  EXPECT_EQ(paths,
            (std::vector<std::string>{folder.file("Movie.en.srt"), folder.file("movie.de.vtt"),
                                      folder.file("movie.fr.srt")}));
  ASSERT_EQ(tracks.size(), 3u);
  EXPECT_EQ(tracks[0].Lang, "en");
  EXPECT_EQ(tracks[1].Label, "German (movie.de.vtt)");
}

// A missing folder and an empty folder both give no tracks, and the movie need not exist.
TEST(SubtitlesBeside, UnreadableOrMissingFolderGivesNone) {
  EXPECT_TRUE(subtitlesBeside("/nonexistent/folder/movie.mkv").empty());
  test::TempFolder folder;
  EXPECT_TRUE(subtitlesBeside(folder.file("movie.mkv")).empty());
}

TEST(PickAudio, PrefersTheLanguageThenTheDefaultThenTheFirst) {
  std::vector<AudioTrack> tracks = {{0, "fre", false}, {1, "eng", true}, {2, "eng", false}};
  struct Case {
    std::vector<AudioTrack> tracks;
    const char* language;
    std::optional<int> want;
  };
  // Track 1 is both the first English track and the default, so the first case can't tell the two
  // rules apart. Without a match the default wins, then the first track, and an empty list gives
  // nothing.
  for (const Case& c : std::vector<Case>{
           {tracks, "en", 1},
           {tracks, "fr", 0},
           {{{0, "eng", false}, {1, "eng", false}}, "en", 0},
           {tracks, "ja", 1},
           {{{0, "fre", false}, {1, "ger", false}}, "ja", 0},
           {{{0, "und", false}, {1, "", false}}, "und", 0},
           {{}, "en", std::nullopt},
       }) {
    std::optional<AudioTrack> got = pickAudio(c.tracks, c.language);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.language;
    if (got) {
      EXPECT_EQ(got->Index, *c.want) << c.language;
    }
  }
}

// index and codec are left out while they are zero or empty, and path while it is empty, but lang
// and text are always written.
TEST(TrackJson, LeavesOutEmptyFieldsAndReadsThemBack) {
  Track file{"file:/m/a.srt", "file", 0, "", "/m/a.srt", "", "Subtitles (a.srt)", true};
  Json j = file;
  EXPECT_EQ(
      j.dump(),
      R"js({"key":"file:/m/a.srt","kind":"file","path":"/m/a.srt","lang":"","label":"Subtitles (a.srt)","text":true})js");
  EXPECT_EQ(j.get<Track>(), file);

  Track embedded{
      "s:2", "embedded", 2, "hdmv_pgs_subtitle", "", "fre", "French [picture: burn-in only]",
      false};
  j = embedded;
  EXPECT_EQ(
      j.dump(),
      R"js({"key":"s:2","kind":"embedded","index":2,"codec":"hdmv_pgs_subtitle","lang":"fre","label":"French [picture: burn-in only]","text":false})js");
  EXPECT_EQ(j.get<Track>(), embedded);
}

// Reading ignores members of the wrong type: an index given as a string or as 1e300 gives 0, text
// as a number gives false, and a null lang gives empty. A non-object gives a default Track.
TEST(TrackJson, ToleratesMissingAndWrongMembers) {
  EXPECT_EQ(Json::parse("{}").get<Track>(), Track{});
  EXPECT_EQ(Json::parse("[1,2]").get<Track>(), Track{});
  Track got =
      Json::parse(R"js({"key":"s:0","index":"3","text":1,"lang":null,"label":"L"})js").get<Track>();
  EXPECT_EQ(got.Key, "s:0");
  EXPECT_EQ(got.Index, 0);
  EXPECT_FALSE(got.Text);
  EXPECT_EQ(got.Lang, "");
  EXPECT_EQ(got.Label, "L");
  EXPECT_EQ(Json::parse(R"js({"index":1e300})js").get<Track>().Index, 0);
}

// Unlike Track, every AudioTrack field is written. A missing index reads as 0 and a missing
// default as false.
TEST(AudioTrackJson, WritesEveryFieldAndToleratesMissingOnes) {
  AudioTrack track{1, "eng", true};
  Json j = track;
  EXPECT_EQ(j.dump(), R"js({"index":1,"lang":"eng","default":true})js");
  EXPECT_EQ(j.get<AudioTrack>(), track);
  EXPECT_EQ(Json::parse(R"js({"lang":"fre"})js").get<AudioTrack>(), (AudioTrack{0, "fre", false}));
  EXPECT_EQ(Json::parse("null").get<AudioTrack>(), AudioTrack{});
}

}  // namespace
}  // namespace fz
