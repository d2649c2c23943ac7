/*
 * Checks movieArgs, which turns a MovieRequest and MovieSources into the ffmpeg arguments for a
 * stream and the temporary files it leaves behind. Expected arguments are written only up to the
 * encoding settings, and withTail appends the shared tail so each case states just what differs.
 * Sound files get a drawn card instead of a picture: a spectrum of the sound over a black canvas,
 * optional cover art, and title and artist text. movieArgs writes that text to files and lists
 * them among its temp files.
 */
#include <gtest/gtest.h>

#include "media/card_font.h"
#include "media/movie_command.h"
#include "stream_test_support.h"

namespace fz {
namespace {

using test::kEncoding;
using test::readFile;
using test::withTail;

// Shrinks the picture to fit 1280x720, keeping its shape and even sides, then pads it to exactly
// 1280x720 with the image centred and square samples. Every movie case ends its picture chain with
// this.
const std::string kFit =
    "scale=1280:720:force_original_aspect_ratio=decrease:force_divisible_by=2,"
    "pad=1280:720:(ow-iw)/2:(oh-ih)/2,setsar=1";

// The SoundInfo every movie case uses: its first field is true, with no title or artist.
const SoundInfo kMovie{true, -1, "", ""};

TEST(MovieArgs, MoviesAsATable) {
  struct Case {
    std::string name;
    // The fields are, in order: path, sound stream, subtitle choice (file, text stream, picture
    // stream, offset), start, length and sound shift. The cases show them as -i, -map 0:a:N, the
    // subtitle filter, -ss, and adelay or atrim.
    MovieRequest request;
    // The SoundInfo, the subtitle file to draw from, whether that file is a temporary copy, and a
    // cover picture file.
    MovieSources sources;
    std::vector<std::string> args;  // before the encoding tail
    // Files movieArgs reports as its own to delete. A shifted subtitle copy is listed, but a
    // subtitle file used where it lies is not.
    std::vector<std::string> tempFiles;
  };
  // Text subtitles are burned in by the subtitles filter, which times lines by the file's own
  // stamps. After -ss the frames start near zero, so setpts first adds back start minus offset
  // (300 - 2 = 298 s; 0 - 1.5 = -1.5 s). Then the filter draws, and setpts=PTS-STARTPTS restarts
  // the stamps. When start equals offset (60 and 60), both setpts steps are left out. A shifted
  // copy already holds its offset, so only the start (12.5 s) is added. Picture subtitles use
  // overlay in a filter_complex instead.
  std::vector<Case> cases = {
      {"plain from the start",
       {"/films/movie.mkv", 0, {}, 0, 100, 0},
       {kMovie, "", false, ""},
       {"-fflags", "+genpts+igndts", "-re", "-i", "/films/movie.mkv", "-map", "0:v:0", "-map",
        "0:a:0", "-vf", kFit},
       {}},
      {"text stream 1 from 300 s with an offset of 2 s",
       {"/films/movie.mkv", 1, {"", 1, -1, 2}, 300, 5000, 0},
       {kMovie, "", false, ""},
       {"-fflags", "+genpts+igndts", "-ss", "300.000", "-re", "-i", "/films/movie.mkv", "-map",
        "0:v:0", "-map", "0:a:1", "-vf",
        "setpts=PTS+298.000/TB,subtitles='/films/movie.mkv':si=1,setpts=PTS-STARTPTS," + kFit},
       {}},
      {"text stream from the start with an offset moves the stamps back",
       {"/films/movie.mkv", 0, {"", 0, -1, 1.5}, 0, 100, 0},
       {kMovie, "", false, ""},
       {"-fflags", "+genpts+igndts", "-re", "-i", "/films/movie.mkv", "-map", "0:v:0", "-map",
        "0:a:0", "-vf",
        "setpts=PTS+-1.500/TB,subtitles='/films/movie.mkv':si=0,setpts=PTS-STARTPTS," + kFit},
       {}},
      {"text stream whose offset equals the start needs no shift",
       {"/films/movie.mkv", 0, {"", 2, -1, 60}, 60, 100, 0},
       {kMovie, "", false, ""},
       {"-fflags", "+genpts+igndts", "-ss", "60.000", "-re", "-i", "/films/movie.mkv", "-map",
        "0:v:0", "-map", "0:a:0", "-vf", "subtitles='/films/movie.mkv':si=2," + kFit},
       {}},
      {"picture stream 0 is laid over the picture",
       {"/films/disc.m2ts", 1, {"", -1, 0, 3}, 0, 100, 0},
       {kMovie, "", false, ""},
       {"-fflags", "+genpts+igndts", "-re", "-i", "/films/disc.m2ts", "-filter_complex",
        "[0:v:0][0:s:0]overlay," + kFit + "[v]", "-map", "[v]", "-map", "0:a:1"},
       {}},
      {"a shifted subtitle copy from 12.5 s",
       {"/films/movie.mkv", 0, {"/films/movie.srt", -1, -1, 4}, 12.5, 100, 0},
       {kMovie, "/tmp/fizzmoot-abcdef.srt", true, ""},
       {"-fflags", "+genpts+igndts", "-ss", "12.500", "-re", "-i", "/films/movie.mkv", "-map",
        "0:v:0", "-map", "0:a:0", "-vf",
        "setpts=PTS+12.500/TB,subtitles='/tmp/fizzmoot-abcdef.srt',setpts=PTS-STARTPTS," + kFit},
       {"/tmp/fizzmoot-abcdef.srt"}},
      {"a subtitle file drawn from where it is, with a colon and a quote in its path",
       {"/films/it's: here.mkv", 0, {"/films/it's: here.srt", -1, -1, 0}, 0, 100, 0},
       {kMovie, "/films/it's: here.srt", false, ""},
       {"-fflags", "+genpts+igndts", "-re", "-i", "/films/it's: here.mkv", "-map", "0:v:0", "-map",
        "0:a:0", "-vf", "subtitles='/films/it\\'\\''s\\: here.srt'," + kFit},
       {}},
      {"a text stream of a movie with a colon in its path",
       {"/films/a:b.mkv", 0, {"", 0, -1, 0}, 0, 100, 0},
       {kMovie, "", false, ""},
       {"-fflags", "+genpts+igndts", "-re", "-i", "/films/a:b.mkv", "-map", "0:v:0", "-map",
        "0:a:0", "-vf", "subtitles='/films/a\\:b.mkv':si=0," + kFit},
       {}},
      {"the sound a quarter second later",
       {"/films/movie.mkv", 0, {}, 0, 100, 0.25},
       {kMovie, "", false, ""},
       {"-fflags", "+genpts+igndts", "-re", "-i", "/films/movie.mkv", "-map", "0:v:0", "-map",
        "0:a:0", "-vf", kFit, "-af", "adelay=delays=250:all=1"},
       {}},
      {"the sound a quarter second earlier, with picture subtitles",
       {"/films/movie.mkv", 0, {"", -1, 1, 0}, 0, 100, -0.25},
       {kMovie, "", false, ""},
       {"-fflags", "+genpts+igndts", "-re", "-i", "/films/movie.mkv", "-filter_complex",
        "[0:v:0][0:s:1]overlay," + kFit + "[v]", "-map", "[v]", "-map", "0:a:0", "-af",
        "atrim=start=0.250,asetpts=PTS-STARTPTS"},
       {}},
  };
  // Inside a filter, a path is single-quoted, a colon becomes backslash-colon, and a single quote
  // becomes '\'' (close, escaped quote, reopen). A later sound becomes adelay in milliseconds
  // (0.25 s gives 250). An earlier one becomes atrim from that many seconds, followed by restarted
  // stamps.
  for (const Case& c : cases) {
    StreamCommand command = movieArgs(c.request, c.sources, kEncoding);
    EXPECT_EQ(command.args, withTail(c.args)) << c.name;
    EXPECT_EQ(command.tempFiles, c.tempFiles) << c.name;
  }
}

// The spectrum shared by both sound-card cases. showcqt draws the heard sound as bars, which are
// blurred with a trailing decay. The result is split so a flipped, dimmed copy stacks below as a
// reflection, and the whole is scaled to 1280x720 and blurred into the spectrum label.
std::string spectrum() {
  return "[heard]showcqt=s=128x36:fps=30:bar_h=36:sono_h=0:axis=0:basefreq=80:endfreq=6000:"
         "bar_v=7:bar_g=1.5:attack=0.7:cscheme=0.06|0.5|0.3|0.06|0.42|0.4,format=rgb24,"
         "gblur=sigma=1.6,lagfun=decay=0.975,split[up][down];[down]vflip,lagfun=decay=0.985,"
         "colorchannelmixer=rr=0.45:gg=0.45:bb=0.45,gblur=sigma=2.5[reflection];[up][reflection]"
         "vstack,scale=1280:720:flags=bicubic,gblur=sigma=10[spectrum]";
}

TEST(MovieArgs, AnMp3WithCoverArtGetsTheSpectrumCard) {
  MovieRequest request{"/music/Band - Song.mp3", 0, {}, 0, 180, 0.5};
  // A sound file whose title and artist are known and whose cover is already written out. The 0.5
  // s sound shift in the request goes unused.
  MovieSources sources{{false, 0, "Song", "The Band"}, "", false, "/tmp/fizzmoot-cover1.png"};
  StreamCommand command = movieArgs(request, sources, kEncoding);
  std::vector<std::string> files = command.tempFiles;
  files.erase(files.begin());  // the cover is removed by whoever made it
  // Deletes the title and artist text files movieArgs wrote once the test ends, even when an
  // assertion below stops it early.
  test::RemovesTempFiles cleanup(StreamCommand{{}, files, {}});

  // Three files, in order: the cover, then the title text, then the artist text.
  ASSERT_EQ(command.tempFiles.size(), 3u);
  EXPECT_EQ(command.tempFiles[0], "/tmp/fizzmoot-cover1.png");
  const std::string& nameFile = command.tempFiles[1];
  const std::string& artistFile = command.tempFiles[2];
  EXPECT_EQ(readFile(nameFile), "Song");
  EXPECT_EQ(readFile(artistFile), "The Band");

  const std::string& font = cardFont();
  // The inputs are the sound file (0), a black 1280x720 canvas at 30 frames a second (1) and the
  // looped cover (2). The cover is fitted into 300x300. The sound is split into the copy that is
  // played and the copy that is drawn. Spectrum, cover at 120,210 and the two text lines are then
  // laid over the canvas. Text is read from files with expansion=none, so it is drawn exactly as
  // written.
  std::string graph =
      "[2:v]scale=300:300:force_original_aspect_ratio=decrease:force_divisible_by=2,setsar=1["
      "cover];[0:a:0]asplit[a][heard];" +
      spectrum() + ";[1:v][spectrum]overlay=0:0[card];[card][cover]overlay=120:210" +
      ",drawtext=fontfile=" + font + ":textfile='" + nameFile +
      "':expansion=none:fontcolor=white:fontsize=56:x=460:y=310" + ",drawtext=fontfile=" + font +
      ":textfile='" + artistFile + "':expansion=none:fontcolor=0x8e8e93:fontsize=36:x=460:y=381" +
      "[v]";
  // The sound shift is not applied to sound files.
  std::vector<std::string> want = withTail({"-fflags",
                                            "+genpts+igndts",
                                            "-re",
                                            "-i",
                                            "/music/Band - Song.mp3",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "color=c=black:s=1280x720:r=30",
                                            "-loop",
                                            "1",
                                            "-framerate",
                                            "30",
                                            "-i",
                                            "/tmp/fizzmoot-cover1.png",
                                            "-filter_complex",
                                            graph,
                                            "-map",
                                            "[v]",
                                            "-map",
                                            "[a]",
                                            "-shortest",
                                            "-t",
                                            "180.000"});
  // -shortest ends the stream with the sound, since the canvas and the looped cover never end. -t
  // 180.000 caps it at the requested length.
  EXPECT_EQ(command.args, want);
}

TEST(MovieArgs, ASoundFileWithoutCoverOrTagsIsNamedAfterItsFile) {
  // Started late, with lyrics from a subtitle file and a length it has already passed.
  MovieRequest request{
      "/music/a very long name of a song that goes on and on and on and on and on.flac",
      1,
      {"/music/lyrics.srt", -1, -1, 0},
      30,
      20,
      0};
  // No cover and no tags, and the lyrics are drawn straight from their own file, so nothing is
  // copied.
  MovieSources sources{{false, -1, "", ""}, "/music/lyrics.srt", false, ""};
  StreamCommand command = movieArgs(request, sources, kEncoding);
  test::RemovesTempFiles cleanup(command);

  ASSERT_EQ(command.tempFiles.size(), 1u);  // the name only: there is no artist
  std::string name = readFile(command.tempFiles[0]);
  // The title falls back to the file name without its extension, cut to 59 characters with an
  // ellipsis added.
  EXPECT_EQ(name, std::string("a very long name of a song that goes on and on and on and on and on")
                          .substr(0, 59) +
                      "\u2026");
  // Without a cover, sound stream 1 is used and the single name line is centred at x=(w-tw)/2 in a
  // smaller size. The lyrics are timed like movie subtitles, with the 30 s start added back before
  // drawing.
  std::string graph = "[0:a:1]asplit[a][heard];" + spectrum() + ";[1:v][spectrum]overlay=0:0" +
                      ",drawtext=fontfile=" + cardFont() + ":textfile='" + command.tempFiles[0] +
                      "':expansion=none:fontcolor=white:fontsize=28:x=(w-tw)/2:y=280" +
                      ",setpts=PTS+30.000/TB,subtitles='/music/lyrics.srt',setpts=PTS-STARTPTS[v]";
  // There is no -t here, because the 20 s length is already behind the 30 s start. There is also
  // no -loop input, since no cover is given.
  std::vector<std::string> want =
      withTail({"-fflags", "+genpts+igndts", "-ss", "30.000", "-re", "-i", request.path, "-f",
                "lavfi", "-i", "color=c=black:s=1280x720:r=30", "-filter_complex", graph, "-map",
                "[v]", "-map", "[a]", "-shortest"});
  EXPECT_EQ(command.args, want);
}

}  // namespace
}  // namespace fz
