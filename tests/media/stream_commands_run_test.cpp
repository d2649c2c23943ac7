// The card, movie and sound-file commands run by the real ffmpeg for a second, into a file
// instead of the media server, to prove that their filter graphs hold for awkward titles and
// paths.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/cards.h"
#include "media/inspect.h"
#include "media/movie_command.h"
#include "media_maker.h"
#include "stream_test_support.h"
#include "temp_folder.h"

namespace fz {
namespace {

// The RTSP address is never contacted, because expectRuns cuts the RTSP output off every command.
const Encoding kFast{"rtsp://127.0.0.1:9/never", "800k", "ultrafast"};
// Packs in characters that ffmpeg filter graphs and drawtext treat specially: quotes, colons,
// backslashes, percent expansions, braces, brackets, semicolons and commas.
const std::string kNastyTitle = "It's \"50%\" off: C:\\films\\{x} [y]; z=1, %{pts} \\n 'done'";

class RealRuns : public testing::Test {
 protected:
  void SetUp() override {
    // The folder name itself holds a quote, a colon, a comma and brackets, so every input path and
    // the output path are awkward too.
    folder_ = dir_.file("it's: here, [really]");
    std::filesystem::create_directories(folder_);
  }

  // Runs the command for a second with its RTSP output ("-f rtsp -rtsp_transport tcp URL")
  // replaced by a Matroska file, then removes its temporary files as the Player does.
  void expectRuns(StreamCommand command, const std::string& what) {
    // Built first so that the command's temporary files are removed even when an ASSERT below
    // returns early.
    test::RemovesTempFiles cleanup(command);
    ASSERT_GE(command.args.size(), 5u);
    ASSERT_EQ(command.args[command.args.size() - 5], "-f");
    ASSERT_EQ(command.args[command.args.size() - 4], "rtsp");
    // Only "-f" and "rtsp" are checked before the last five arguments are cut; the added "-t 1"
    // caps the output at one second.
    command.args.resize(command.args.size() - 5);
    std::string out = dir_.file("out.mkv");
    command.args.insert(command.args.end(), {"-t", "1", "-f", "matroska", out});
    // -y lets ffmpeg overwrite out.mkv, which every run within a test reuses, and -nostdin keeps
    // it from reading the terminal.
    std::vector<std::string> argv = {findTool("ffmpeg"), "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), command.args.begin(), command.args.end());
    Collected run = runCollected(argv, std::chrono::seconds(60));
    ASSERT_TRUE(run.status.success()) << what << ":\n" << run.output;

    // Every command must give one H.264 video stream followed by an Opus stream, lasting between
    // 0.8 and 1.2 seconds.
    Inspection made = inspect(out);
    ASSERT_EQ(made.error, "") << what;
    ASSERT_EQ(made.streams.size(), 2u) << what;
    EXPECT_EQ(made.streams[0].Kind, "Video") << what;
    EXPECT_EQ(made.streams[0].Codec, "h264") << what;
    EXPECT_EQ(made.streams[1].Codec, "opus") << what;
    EXPECT_NEAR(made.duration, 1, 0.2) << what;
    std::filesystem::remove(out);
  }

  std::string in(const std::string& name) const { return folder_ + "/" + name; }

  test::TempFolder dir_;
  std::string folder_;
};

TEST_F(RealRuns, CardsWithAwkwardTitles) {
  expectRuns(countdownCommand(2, kNastyTitle, kFast), "countdown");
  // A 60-character title checks that a long title still runs.
  expectRuns(countdownCommand(3, std::string(60, 'W'), kFast), "countdown of a long title");
  expectRuns(documentCommand("db", kNastyTitle, kFast), "database card");
}

TEST_F(RealRuns, MoviesWithSubtitlesInPathsWithColonsAndQuotes) {
  std::string subtitles = in("sub's: \"one\".srt");
  std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:05,000\n" << kNastyTitle << "\n";
  std::string movie = in("movie: it's.mkv");
  test::makeMedia({"-f",   "lavfi",   "-i",      "testsrc2=s=320x240:r=30:d=3",
                   "-f",   "lavfi",   "-i",      "sine=f=440:d=3",
                   "-i",   subtitles, "-map",    "0",
                   "-map", "1",       "-map",    "2",
                   "-c:v", "libx264", "-preset", "ultrafast",
                   "-c:a", "aac",     "-c:s",    "srt",
                   movie});

  // The two requests differ in where their subtitles come from and in the signs of their shifts:
  // positive here, negative below.
  MovieRequest embedded{movie, 0, {"", 0, -1, 1}, 0.5, 3, 0.25};
  expectRuns(movieCommand(embedded, kFast), "embedded text stream with an offset, sound later");

  MovieRequest file{movie, 0, {subtitles, -1, -1, -0.5}, 0, 3, -0.25};
  StreamCommand command = movieCommand(file, kFast);
  ASSERT_EQ(command.tempFiles.size(), 1u);  // the shifted copy
  expectRuns(command, "subtitle file shifted earlier, sound earlier");
  // The command was passed by value, so its list still names the shifted copy, but the cleanup
  // inside expectRuns has already deleted the file.
  EXPECT_FALSE(std::filesystem::exists(command.tempFiles[0]));
}

TEST_F(RealRuns, SoundFilesWithAndWithoutCover) {
  std::string picture = in("cover.png");
  test::makeMedia({"-f", "lavfi", "-i", "color=c=orange:s=400x300:d=1", "-frames:v", "1", picture});
  std::string song = in("song: it's.mp3");
  test::makeMedia({"-f",
                   "lavfi",
                   "-i",
                   "sine=f=330:d=3",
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
                   "title=" + kNastyTitle,
                   "-metadata",
                   "artist=" + kNastyTitle,
                   "-id3v2_version",
                   "3",
                   song});
  // A sound file with a cover still goes through movieCommand, and it yields three temporary
  // files.
  StreamCommand withCover = movieCommand({song, 0, {}, 0, 3, 0}, kFast);
  ASSERT_EQ(withCover.tempFiles.size(), 3u);  // cover, name, artist
  // The second temporary file holds the title exactly, without escaping.
  EXPECT_EQ(test::readFile(withCover.tempFiles[1]), kNastyTitle);
  expectRuns(withCover, "song with cover");

  std::string plain = in("plain, [song].wav");
  test::makeMedia({"-f", "lavfi", "-i", "sine=f=220:d=3", plain});
  std::string lyrics = in("lyrics: la'la.srt");
  std::ofstream(lyrics) << "1\n00:00:00,000 --> 00:00:09,000\nla la\n";
  // Even without a cover, a sound file must come out as video plus Opus, here with a subtitle file
  // laid over it.
  expectRuns(movieCommand({plain, 0, {lyrics, -1, -1, 0}, 1, 3, 0}, kFast),
             "sound file with lyrics, started late");
}

}  // namespace
}  // namespace fz
