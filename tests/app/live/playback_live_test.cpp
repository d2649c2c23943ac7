// The queue played from end to end through the real encoder and media server, inside a
// private network namespace.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "../app_fixture.h"
#include "media/tools.h"
#include "stream_looks.h"
#include "support/guest_socket.h"
#include "support/http_get.h"
#include "support/make_media.h"

namespace fz::test {
namespace {

using namespace std::chrono_literals;

// Each test runs a real App with the real encoder and media server and waits on its view and log,
// with no fakes unless a test gives them.
class PlaybackLive : public AppTest {
 protected:
  static void SetUpTestSuite() {
    setToolPath();
    // Host folders of this run only: other tests may host at the same time.
    tmp_ = new TempDir;
    // Set once for the suite, before any App starts, so every host folder lands under tmp_; the
    // media-server test finds its process by this path.
    setenv("TMPDIR", tmp_->path().c_str(), 1);
  }
  static void TearDownTestSuite() { delete tmp_; }
  static inline TempDir* tmp_ = nullptr;

  // Polls the view every 50 ms; on timeout it records a failure with the log and still returns the
  // last view, so the caller's checks show what was seen.
  template <class P>
  View waitView(P ready, std::chrono::milliseconds limit, const char* what) {
    View v;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready(v = app->GetView())) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "timed out waiting for " << what << "\n" << app->LogText();
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    return v;
  }
  // Unlike waitView, a timeout only returns false, leaving the caller to assert with the log.
  bool waitLog(const std::string& text, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (app->LogText().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  // The party link, copied as a host would copy it.
  std::string copiedLink() {
    app->LinkClicked();
    waitView([](const View& v) { return v.LinkNote == "Copied"; }, 5s, "the link");
    return shell.clipboardText().value_or("");
  }
  // Each movie is made at its given length and queued with that duration; a countdown of 1 keeps
  // runs short, and the 30 s wait covers the host starting up.
  void startWithMovies(const std::vector<std::pair<std::string, double>>& movies) {
    Json queue = Json::array();
    for (auto& [name, seconds] : movies) {
      std::string path = dir / name;
      ASSERT_TRUE(makeMovie(path, seconds));
      queue.push_back({{"path", path}, {"duration", seconds}});
    }
    saveConfigJson({{"queue", queue}, {"countdown", 1}, {"welcomed", true}});
    start();
    View v = waitView([](const View& v) { return v.PlayOn; }, 30s, "the host");
    ASSERT_TRUE(v.LinkOn);
  }
};

TEST_F(PlaybackLive, PlaysTheQueueThroughCountdownsToItsEnd) {
  startWithMovies({{"first.mp4", 2}, {"second.mp4", 2}});
  View v = app->GetView();
  EXPECT_TRUE(v.LinkPress);
  EXPECT_EQ(v.LinkNote, "Wi-Fi only");
  app->LinkClicked();
  v = waitView([](const View& v) { return v.LinkNote == "Copied"; }, 5s, "the copied note");
  std::optional<std::string> copied = shell.clipboardText();
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->rfind("http://127.0.0.1:8765/", 0), 0u) << *copied;
  // After the base come 23 characters: the 22-character key and its closing slash, which the key
  // cut further down relies on.
  EXPECT_EQ(copied->size(), std::string("http://127.0.0.1:8765/").size() + 23);
  waitView([](const View& v) { return v.LinkNote != "Copied"; }, 5s, "the note to go");

  app->PlayClicked();
  v = waitView([](const View& v) { return v.Play == "stop" && !v.Rows.empty() && v.Rows[0].Now; },
               10s, "the first item");
  v = waitView([](const View& v) { return v.slider.On; }, 20s, "the movie's slider");
  // The slider's maximum is the movie's length in seconds.
  EXPECT_EQ(v.slider.Max, 2);
  EXPECT_FALSE(v.slider.Pages);
  ASSERT_TRUE(waitLog("Finished first.mp4.", 30s)) << app->LogText();
  ASSERT_TRUE(waitLog("Finished second.mp4.", 30s)) << app->LogText();
  ASSERT_TRUE(waitLog("End of the list.", 5s));
  v = waitView([](const View& v) { return v.Play == "play" && v.PlayOn; }, 10s, "the end");
  EXPECT_TRUE(v.Rows[0].Played && v.Rows[1].Played);
  // After both items the saved position is 2, one past the last, which loading allows.
  EXPECT_EQ(settings()["position"], 2);
  std::string log = app->LogText();
  EXPECT_NE(log.find("$ ffmpeg -loglevel info -nostats -progress pipe:1"), std::string::npos);
  EXPECT_EQ(log.find("Could not start ffmpeg"), std::string::npos);

  // Quitting stops the host and empties a clipboard that still holds the party link.
  app->shutdown();
  EXPECT_EQ(shell.clipboardText(), "");
  EXPECT_FALSE(app->GetView().LinkOn);
}

TEST_F(PlaybackLive, GuestsGetThePageAndTheSubtitlesOfTheMovie) {
  // A subtitle file named after the movie with a language part is picked up as that language's
  // track, labelled with the file name.
  dir.write("talk.en.srt", "1\n00:00:00,500 --> 00:00:03,000\nHello there\n");
  startWithMovies({{"talk.mp4", 20}});
  app->LinkClicked();
  waitView([](const View& v) { return v.LinkNote == "Copied"; }, 5s, "the link");
  std::string link = shell.clipboardText().value_or("");
  std::string path = link.substr(std::string("http://127.0.0.1:8765").size());
  HttpAnswer page = httpGet(8765, path);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<html"), std::string::npos);
  // A key of the same shape that was never issued gets 404, so only the issued key serves the
  // page.
  EXPECT_EQ(httpGet(8765, "/AAAAAAAAAAAAAAAAAAAAAA/").status, 404);

  app->PlayClicked();
  waitView([](const View& v) { return v.slider.On; }, 20s, "the movie");
  Json subs;
  // Polls the status up to 100 times, 100 ms apart; parsing without exceptions gives a discarded
  // value for a bad body, which fails is_object.
  for (int i = 0; i < 100; ++i, std::this_thread::sleep_for(100ms)) {
    HttpAnswer status = httpGet(8765, path + "status");
    Json j = Json::parse(status.body, nullptr, false);
    if (j.is_object() && j.contains("subs") && !j["subs"]["tracks"].empty()) {
      subs = j["subs"];
      break;
    }
  }
  ASSERT_FALSE(subs.is_null()) << app->LogText();
  EXPECT_EQ(subs["tracks"][0]["label"], "English (talk.en.srt)");
  EXPECT_EQ(subs["tracks"][0]["lang"], "en");
  std::string token = subs["token"];
  // The cue path joins the token from the status with the track index.
  HttpAnswer cues = httpGet(8765, path + "subs/" + token + "/0");
  EXPECT_NE(cues.body.find("Hello there"), std::string::npos) << cues.status << cues.body;
  app->PlayClicked();
  ASSERT_TRUE(waitLog("Stopped talk.mp4.", 15s));
}

TEST_F(PlaybackLive, SeekingAndStoppingKeepThePlace) {
  startWithMovies({{"long.mp4", 40}});
  app->PlayClicked();
  waitView([](const View& v) { return v.slider.On; }, 20s, "the movie");
  app->Seek(30);
  ASSERT_TRUE(waitLog("Moving to 0:00:30", 5s));
  View v = waitView([](const View& v) { return v.slider.On && v.slider.Value >= 30; }, 20s,
                    "the movie at its new place");
  EXPECT_LE(v.slider.Value, 40);
  app->PlayClicked();
  ASSERT_TRUE(waitLog("Stopped long.mp4.", 15s)) << app->LogText();
  v = waitView([](const View& v) { return v.Play == "play" && v.PlayOn; }, 10s, "ready again");
  // Stopped within its last minute, so it starts from the beginning next time.
  EXPECT_FALSE(settings()["queue"][0].contains("paused"));
}

TEST_F(PlaybackLive, SwitchingRowsWhilePlayingKeepsThePlaceToPlayOnFrom) {
  // The long movie leaves room to keep a place: switching rows after a seek to 40 saves roughly
  // where it was, between 40 and 55 seconds.
  startWithMovies({{"long.mp4", 150}, {"short.mp4", 2}});
  app->PlayClicked();
  waitView([](const View& v) { return v.slider.On; }, 20s, "the long movie");
  app->Seek(40);
  waitView([](const View& v) { return v.slider.On && v.slider.Value >= 40; }, 20s, "the seek");
  app->PlayRow(1);
  ASSERT_TRUE(waitLog("Switching to short.mp4", 5s)) << app->LogText();
  ASSERT_TRUE(waitLog("Finished short.mp4.", 30s)) << app->LogText();
  ASSERT_TRUE(waitLog("End of the list.", 5s)) << app->LogText();
  double kept = settings()["queue"][0].value("paused", 0.0);
  EXPECT_GE(kept, 40);
  EXPECT_LT(kept, 55);

  waitView([](const View& v) { return v.Play == "play" && v.PlayOn; }, 10s, "ready again");
  app->PlayRow(0);
  ASSERT_TRUE(waitLog("Playing on from 0:00:", 10s)) << app->LogText();
  // It starts a little before the kept place, not from the beginning.
  View v = waitView([](const View& v) { return v.slider.On && v.slider.Value > 0; }, 20s,
                    "the long movie again");
  // At most 10 seconds before the kept place.
  EXPECT_GE(v.slider.Value, kept - 10);
  app->PlayClicked();
  ASSERT_TRUE(waitLog("Stopped long.mp4.", 15s)) << app->LogText();
}

TEST_F(PlaybackLive, AGuestPortInUseFailsHostingUntilATryAgainFindsItFree) {
  // Something else holds the guests' port.
  int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(8765);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);

  std::string movie = dir / "movie.mp4";
  ASSERT_TRUE(makeMovie(movie, 1));
  saveConfigJson({{"queue", {{{"path", movie}, {"duration", 1}}}}, {"welcomed", true}});
  start();
  View v = waitView([](const View& v) { return v.LinkNote.find("try again") != std::string::npos; },
                    30s, "the link tile's retry");
  // The note offers a retry; the tile stays pressable but the link is off.
  EXPECT_EQ(v.LinkNote, "Port in use \u2013 try again");
  EXPECT_TRUE(v.LinkPress);
  EXPECT_FALSE(v.LinkOn);
  EXPECT_TRUE(waitLog("Hosting failed: ", 1s)) << app->LogText();

  ::close(holder);
  // With the port free again, the click starts hosting anew.
  app->LinkClicked();
  v = waitView([](const View& v) { return v.LinkNote == "Wi-Fi only"; }, 30s, "the host");
  EXPECT_TRUE(v.LinkOn);
}

// Puts a folder first on the program path for as long as it lives.
class PathFirst {
 public:
  // Prepends the folder to PATH and restores the saved value on destruction, so tools looked up by
  // name come from the folder first.
  explicit PathFirst(const std::string& folder) : saved_(std::getenv("PATH")) {
    ::setenv("PATH", (folder + ":" + saved_).c_str(), 1);
  }
  ~PathFirst() { ::setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

TEST_F(PlaybackLive, ACountdownThatFailsStillLetsTheMovieStart) {
  // An encoder that breaks on countdown cards only; a script, so it runs unboxed.
  TempDir tools;
  // The fake encoder fails only when its arguments hold the black colour source of a countdown
  // card, writing to stderr and exiting 3; otherwise it execs the real encoder with every
  // argument.
  std::string script = tools.write("ffmpeg",
                                   "#!/bin/sh\n"
                                   "case \"$*\" in *\"-i color=c=black:s=1280x720:r=30:d=\"*)\n"
                                   "  echo 'the card broke' >&2; exit 3;;\n"
                                   "esac\n"
                                   "exec " +
                                       findTool("ffmpeg") + " \"$@\"\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  std::string movie = dir / "after.mp4";
  ASSERT_TRUE(makeMovie(movie, 2));
  PathFirst first(tools.path());
  saveConfigJson({{"queue", {{{"path", movie}, {"duration", 2}}}},
                  {"countdown", 2},
                  {"no_sandbox", true},
                  {"welcomed", true}});
  start();
  waitView([](const View& v) { return v.PlayOn && v.LinkOn; }, 30s, "the host");
  app->PlayClicked();
  // The log must carry the exit code and the card's stderr text, and the movie must still play to
  // its end.
  bool started = waitLog("The countdown exited with code 3; starting the movie anyway.", 20s);
  bool finished = started && waitLog("Finished after.mp4.", 30s);
  EXPECT_TRUE(started) << app->LogText();
  EXPECT_TRUE(finished) << app->LogText();
  EXPECT_NE(app->LogText().find("the card broke"), std::string::npos);
}

// Whether `wanted` appears in `seen` in order, other entries allowed between.
bool inTurn(const std::vector<std::string>& seen, const std::vector<std::string>& wanted) {
  // Walks seen once, moving to the next wanted entry on each match: seen {a, x, b} holds {a, b}
  // but not {b, a}.
  size_t next = 0;
  for (const std::string& look : seen)
    if (next < wanted.size() && look == wanted[next]) ++next;
  return next == wanted.size();
}

TEST_F(PlaybackLive, GuestsSeeTheCountdownAMovieASongsCardAndADocumentsCardInTurn) {
  std::string movie = dir / "blue.mp4";
  std::string song = dir / "song.mp3";
  ASSERT_TRUE(makeColourMovie(movie, "blue", 3));
  ASSERT_TRUE(makeSongWithCover(song, "red", 3));
  std::string pdf = dir.write("notes.pdf", pdfWithPages(2));
  saveConfigJson({{"queue", Json::array()}, {"countdown", 2}, {"welcomed", true}});
  start();
  app->AddPaths({movie, song, pdf}, -1, -1);
  View v = waitView([](const View& v) { return v.Rows.size() == 3 && v.PlayOn && v.LinkOn; }, 30s,
                    "the rows and the host");
  EXPECT_EQ(v.Rows[1].Icon, "audio");
  EXPECT_EQ(v.Rows[2].Icon, "pdf");

  // Recording starts before anything plays, so the standby loop is the first look seen.
  StreamRecording recording(copiedLink() + "hls/index.m3u8", dir / "stream.rgb");
  ASSERT_TRUE(recording.running());
  ASSERT_TRUE(recording.waitFor("standby", 0, 20s)) << "the standby loop first";
  app->PlayClicked();
  ASSERT_TRUE(waitLog("Finished blue.mp4.", 40s)) << app->LogText();
  ASSERT_TRUE(waitLog("Finished song.mp3.", 40s)) << app->LogText();
  v = waitView([](const View& v) { return v.slider.On && v.slider.Pages; }, 20s, "the document");
  EXPECT_EQ(v.slider.Max, 2);
  // A guest turns the shared page of the document they were told about.
  std::string link = copiedLink();
  // The link ends in a slash, so the search starts before it and finds the slash ahead of the key;
  // pop_back then drops the closing slash.
  std::string key = link.substr(link.rfind('/', link.size() - 2) + 1);
  key.pop_back();
  GuestSocket guest(8765, key);
  ASSERT_TRUE(guest.upgraded());
  // The hello message carries the document's token and page count, and a page request must send
  // the token back.
  Json hello = guest.nextOf("hello");
  ASSERT_TRUE(hello["doc"]["doc"].is_object()) << hello.dump();
  const std::string token = hello["doc"]["doc"]["token"];
  EXPECT_EQ(hello["doc"]["doc"]["pages"], 2);
  guest.send({{"type", "doc_page"}, {"token", token}, {"page", 2}});
  v = waitView([](const View& v) { return v.slider.Value == 2; }, 5s, "the guest's page");
  Json turned = guest.nextOf("doc");
  // Earlier doc messages may still show page 1; reads on until one shows page 2.
  while (turned.is_object() && turned["doc"].is_object() && turned["doc"]["page"] != 2)
    turned = guest.nextOf("doc");
  EXPECT_EQ(turned["doc"]["page"], 2) << turned.dump();
  EXPECT_EQ(v.slider.Label, "2 / 2");
  app->TurnPage(-1);
  waitView([](const View& v) { return v.slider.Value == 1; }, 5s, "the host's page");
  ASSERT_TRUE(recording.waitFor("document", 0, 20s)) << "the document card in the recording";
  app->TurnPage(1);
  waitView([](const View& v) { return v.slider.Value == 2; }, 5s, "the second page");
  // Turning past the last page finishes the document and ends the list.
  app->TurnPage(1);
  ASSERT_TRUE(waitLog("Finished notes.pdf.", 10s)) << app->LogText();
  ASSERT_TRUE(waitLog("End of the list.", 10s)) << app->LogText();
  // Standby is looked for only among frames recorded after the end, so the first standby run
  // doesn't count.
  const size_t ended = recording.recorded().size();
  ASSERT_TRUE(recording.waitFor("standby", ended, 20s)) << "the standby loop again";

  std::vector<std::string> frames = recording.stop();
  std::vector<std::string> seen = StreamRecording::runs(frames, 2);
  std::string shown;
  for (const std::string& look : seen)
    shown += look + " ";
  EXPECT_TRUE(inTurn(seen, {"standby", "countdown", "movie", "countdown", "song", "countdown",
                            "document", "standby"}))
      << shown << "(" << frames.size() << " frames)\n"
      << app->LogText();
}

// Overwrites the middle fifth of a file with junk, as a damaged download or disk would.
void damageMiddle(const std::string& path) {
  // For a 1000-byte file, bytes 400 to 599 are overwritten: the write starts at two fifths and
  // covers one fifth.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekp(size * 2 / 5);
  file << std::string(static_cast<size_t>(size / 5), '\xab');
}

TEST_F(PlaybackLive, AFileDeletedWhilePlayingAndADamagedOneLetTheQueueGoOn) {
  std::string gone = dir / "gone.mp4";
  std::string damaged = dir / "damaged.mp4";
  ASSERT_TRUE(makeMovie(gone, 4));
  ASSERT_TRUE(makeMovie(damaged, 6));
  damageMiddle(damaged);
  saveConfigJson(
      {{"queue", {{{"path", gone}, {"duration", 4}}, {{"path", damaged}, {"duration", 6}}}},
       {"countdown", 1},
       {"welcomed", true}});
  start();
  waitView([](const View& v) { return v.PlayOn && v.LinkOn; }, 30s, "the host");
  app->PlayClicked();
  // Once the encoder reports progress, it has the file open.
  waitView([](const View& v) { return v.slider.On && v.slider.Value >= 1; }, 20s,
           "the first movie");
  ASSERT_EQ(std::remove(gone.c_str()), 0);
  // The encoder reads what it has opened: the movie plays to its end, then the row is off.
  ASSERT_TRUE(waitLog("Finished gone.mp4.", 20s)) << app->LogText();
  // A damaged movie plays what it can; it ends either way, and the application goes on.
  auto ended = [&] {
    std::string log = app->LogText();
    return log.find("Finished damaged.mp4.") != std::string::npos ||
           log.find("on damaged.mp4; not continuing.") != std::string::npos;
  };
  // Polls up to 300 times, 100 ms apart, for either ending.
  for (int i = 0; i < 300 && !ended(); ++i)
    std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(ended()) << app->LogText();
  // The deleted movie's row ends up off, while the damaged one's stays on.
  View v = waitView([](const View& v) { return v.Play == "play" && v.PlayOn && v.Rows[0].Off; },
                    15s, "ready, with the deleted movie's row off");
  EXPECT_FALSE(v.Rows[1].Off);
}

TEST_F(PlaybackLive, AMediaServerKilledMidMovieStopsPlayingAndComesBackForTheNextPlay) {
  startWithMovies({{"long.mp4", 40}});
  app->PlayClicked();
  waitView([](const View& v) { return v.slider.On; }, 20s, "the movie");
  // Only this test's server: its configuration lies in this run's temporary folder.
  Collected pids = runCollected(
      {"pgrep", "-f", "^[^ ]*fizzmoot-media " + tmp_->path().string() + "/fizzmoot-host-"}, 5s);
  ASSERT_FALSE(pids.output.empty());
  // Kills each listed pid; the loop ends once reading a number fails.
  for (std::istringstream in(pids.output); in;) {
    int pid = 0;
    if (in >> pid) ::kill(pid, SIGKILL);
  }
  ASSERT_TRUE(waitLog("MediaMTX stopped unexpectedly (", 10s)) << app->LogText();
  ASSERT_TRUE(waitLog("on long.mp4; not continuing.", 20s)) << app->LogText();
  waitView([](const View& v) { return v.Play == "play" && v.PlayOn; }, 10s, "ready again");
  // The item cut short is marked as not played.
  EXPECT_EQ(settings()["queue"][0]["note"], "didn't play");

  // Once the restarted server serves the standby loop to guests, the next press plays again.
  std::string link = copiedLink();
  // Keeps the link's path, from the first slash after the scheme and host, and adds the playlist.
  const std::string playlist = link.substr(link.find('/', link.find("://") + 3)) + "hls/index.m3u8";
  auto served = [&] { return httpGet(8765, playlist).status == 200; };
  // Waits for the restarted server to serve the playlist, at most 100 tries 100 ms apart.
  for (int i = 0; i < 100 && !served(); ++i)
    std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(served()) << app->LogText();
  app->PlayClicked();
  waitView([](const View& v) { return v.Play == "stop" && v.slider.On && v.slider.Value > 2; }, 30s,
           "the movie playing again");
  app->PlayClicked();
  ASSERT_TRUE(waitLog("Stopped long.mp4.", 15s)) << app->LogText();
}

}  // namespace
}  // namespace fz::test

namespace fz::test {
namespace {

// With a tunnel client that gave no link, the tile offers a retry; a click shows the spinner
// until the tunnel is up, then the link is offered and logged.
TEST_F(PlaybackLive, TheLinkTileRetriesTheTunnel) {
  // The fake tunnel client reads this variable: "exit" makes it give no link, and "ok", set later,
  // lets it come up.
  setenv("FIZZMOOT_FAKE_CLOUDFLARED", "exit", 1);
  std::string path = dir / "a.mp4";
  ASSERT_TRUE(makeMovie(path, 2));
  saveConfigJson({{"queue", Json::array({{{"path", path}, {"duration", 2}}})}, {"welcomed", true}});
  start([](App& a) {
    a.hostSetup = [](Host& host) {
      host.Cloudflared = FZ_FAKE_CLOUDFLARED;
      host.StunHost = "192.0.2.1";  // nothing is reachable from this namespace anyway
      // Sleep returns at once, so the waits between tunnel tries take no time.
      host.Sleep = [](std::chrono::seconds) { return true; };
    };
  });
  View v = waitView([](const View& v) { return v.LinkNote == "No link \u2013 try again"; }, 60s,
                    "no link");
  EXPECT_TRUE(v.LinkPress);
  ASSERT_TRUE(waitLog("The Cloudflare tunnel did not come up.", 5s));

  setenv("FIZZMOOT_FAKE_CLOUDFLARED", "ok", 1);
  app->LinkClicked();
  v = waitView([](const View& v) { return v.LinkNote == "Making link"; }, 5s, "the spinner");
  EXPECT_EQ(v.Link, "spinner");
  ASSERT_TRUE(waitLog("Link for friends: https://quiet-river-42.trycloudflare.com/", 30s))
      << app->LogText();
  // The spinner gives way to a pressable link once the tunnel is up.
  v = waitView([](const View& v) { return v.LinkPress && v.Link != "spinner"; }, 5s, "the link");
  EXPECT_EQ(copiedLink().rfind("https://quiet-river-42.trycloudflare.com/", 0), 0u);
}

}  // namespace
}  // namespace fz::test
