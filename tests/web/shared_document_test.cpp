// The shared document and the reading pace: the guests' operations, the host's, the pace
// timer on a clock the test moves, and the reading of texts with a stand-in converter.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>

#include <sys/stat.h>

#include "support/temp_dir.h"
#include "util/base64.h"
#include "web/shared_document.h"

namespace fz {
namespace {

using namespace std::chrono_literals;

// One-shot timers on a clock that moves only when the test says so.
class FakeClock {
 public:
  // arm gives the document its timer hook. Each call records a timer due at now_ plus the delay
  // and hands back a stop that only marks it stopped. Timers are never removed, so armed() counts
  // every timer ever made and fireLate indexes them in arming order from 0.
  ArmTimer arm() {
    return [this](std::chrono::seconds after, std::function<void()> fire) -> StopTimer {
      auto timer = std::make_shared<Timer>(Timer{now_ + after.count(), std::move(fire)});
      timers_.push_back(timer);
      return [timer] { timer->stopped = true; };
    };
  }
  // Moves the clock on, firing every timer that comes due on the way, in order.
  void advance(int64_t seconds) {
    // Each pass takes the earliest timer that is still pending and due by until, with a tie going
    // to the one armed first. Time jumps to that timer's due moment before it fires, so anything
    // it arms counts from there. For example, a 5 s timer armed while firing at 5 s is due at 10 s
    // and fires within the same advance(10).
    const int64_t until = now_ + seconds;
    for (;;) {
      std::shared_ptr<Timer> next;
      for (auto& timer : timers_)
        if (!timer->stopped && timer->at <= until && (!next || timer->at < next->at)) next = timer;
      if (!next) break;
      now_ = next->at;
      // The timer is marked stopped before it fires, so the scan never picks it again and
      // running() no longer counts it.
      next->stopped = true;
      next->fire();
    }
    now_ = until;
  }
  // Fires the newest timer ever armed even though it was stopped: a timer already on its way.
  void fireLate(size_t index) { timers_.at(index)->fire(); }
  size_t armed() const { return timers_.size(); }
  int64_t running() const {
    int64_t n = 0;
    for (auto& timer : timers_)
      n += timer->stopped ? 0 : 1;
    return n;
  }

 private:
  struct Timer {
    int64_t at;
    std::function<void()> fire;
    bool stopped = false;
  };
  int64_t now_ = 0;
  std::vector<std::shared_ptr<Timer>> timers_;
};

// A shared document with every hook recorded; the App's part (showing a turned page, the paced
// turn) is played as the App plays it.
class Desk {
 public:
  // Each hook records into the public vectors under mu_, since a reading thread may call them
  // while the test runs, and broadcast also wakes waitFor. With withApp false the turned and paced
  // hooks stay unset, and an empty convert means no converter. The document is made last, after
  // every hook that reaches it through this.
  explicit Desk(Converter convert = {}, bool withApp = true) {
    DocumentHooks hooks;
    hooks.broadcast = [this](const Json& message) {
      std::lock_guard lock(mu_);
      messages.push_back(message);
      changed_.notify_all();
    };
    hooks.say = [this](Json line) {
      std::lock_guard lock(mu_);
      lines.push_back(std::move(line));
    };
    hooks.log = [this](const std::string& line) {
      std::lock_guard lock(mu_);
      logs.push_back(line);
    };
    if (withApp) {
      // Plays the App. A turn is shown by setting the page, and each paced tick steps one page on,
      // or ends the pace when the shown page is already the last.
      hooks.turned = [this](int64_t page) { doc->SetPage(page); };
      hooks.paced = [this] {
        Json shown = doc->docJSON()["doc"];
        ++paced;
        if (shown["page"] < shown["pages"]) {
          doc->SetPage(shown["page"].get<int64_t>() + 1);
        } else {
          doc->EndPace();
        }
      };
    }
    // Records the page counts the document accepts and the places it moves to, in order.
    hooks.docPages = [this](int64_t pages) { counted.push_back(pages); };
    hooks.docAt = [this](const std::string& place) { places.push_back(place); };
    hooks.convert = std::move(convert);
    hooks.arm = clock.arm();
    doc = std::make_unique<SharedDocument>(std::move(hooks));
  }

  Json shown() const { return doc->docJSON()["doc"]; }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Json& line : lines)
      out.push_back(line["text"]);
    return out;
  }
  // Waits until a broadcast satisfies `ready`.
  bool waitFor(const std::function<bool(const Json&)>& ready) {
    // Waits at most 10 s, checking every broadcast so far each time a new one arrives. On timeout
    // it returns false, so the test fails instead of hanging.
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, 10s, [&] {
      for (const Json& m : messages)
        if (ready(m)) return true;
      return false;
    });
  }

  FakeClock clock;
  std::vector<Json> messages, lines;
  std::vector<std::string> logs, places;
  std::vector<int64_t> counted;
  // Counts how many times the paced hook ran.
  int paced = 0;
  std::unique_ptr<SharedDocument> doc;

 private:
  std::mutex mu_;
  std::condition_variable changed_;
};

// A PDF under token 100, at a path the tests never create, with pages counted from 1.
Document pdf(int64_t pages, int64_t page = 1, std::string token = "100") {
  Document d;
  d.Token = std::move(token);
  d.Title = "Notes";
  d.Kind = "pdf";
  d.Path = "/nowhere/notes.pdf";
  d.Pages = pages;
  d.Page = page;
  return d;
}

// A text document titled by the file's stem, with no page count set, under token 200.
Document text(const std::string& path, std::string token = "200") {
  Document d;
  d.Token = std::move(token);
  d.Title = std::filesystem::path(path).stem().string();
  d.Kind = "text";
  d.Path = path;
  return d;
}

// A database under token 300, left at the given place.
Document database(const std::string& at) {
  Document d;
  d.Token = "300";
  d.Kind = "db";
  d.Path = "/nowhere/x.db";
  d.At = at;
  return d;
}

// Zero reads as off. A whole number of minutes is said in minutes, with one minute said as "a
// minute". Anything else, such as 90, stays in seconds.
TEST(PaceWords, ReadsAsTheChatSaysIt) {
  struct Case {
    int64_t seconds;
    std::string word, want;
  };
  for (const Case& c : std::vector<Case>{{0, "page", "off"},
                                         {60, "page", "a page a minute"},
                                         {300, "page", "a page every 5 minutes"},
                                         {120, "slide", "a slide every 2 minutes"},
                                         {90, "page", "a page every 90 seconds"},
                                         {5, "slide", "a slide every 5 seconds"}})
    EXPECT_EQ(paceWords(c.seconds, c.word), c.want) << c.seconds;
}

// Each case starts a fresh Desk on a three-page PDF shown at page 1. A turn needs the shown
// document's token and a page from 1 to 3 other than the one shown. When it turns, one system line
// names the guest, the page and the token.
TEST(SharedDocument, GuestTurnsOnlyToAnotherPageOfTheShownDocument) {
  struct Case {
    std::string name;
    std::string token;
    int64_t page;
    bool turns;
  };
  for (const Case& c : std::vector<Case>{{"next page", "100", 2, true},
                                         {"last page", "100", 3, true},
                                         {"page shown", "100", 1, false},
                                         {"page 0", "100", 0, false},
                                         {"past the end", "100", 4, false},
                                         {"negative", "100", -1, false},
                                         {"wrong token", "99", 2, false},
                                         {"empty token", "", 2, false}}) {
    Desk desk;
    desk.doc->SetDocument(pdf(3));
    desk.doc->Turn("Ann", c.token, c.page);
    EXPECT_EQ(desk.shown()["page"], c.turns ? c.page : 1) << c.name;
    if (c.turns) {
      ASSERT_EQ(desk.lines.size(), 1u) << c.name;
      EXPECT_EQ(desk.lines[0], (Json{{"type", "system"},
                                     {"text", "Ann turned to page " + std::to_string(c.page)},
                                     {"doc", "100"},
                                     {"page", c.page}}));
    } else {
      EXPECT_TRUE(desk.lines.empty()) << c.name;
    }
  }
}

// With no document, with a database, or with a text that has no page count, turning, reading alone
// and setting a pace are all ignored, so no line is said.
TEST(SharedDocument, NoDocumentADatabaseAndAnUnpagedTextTurnNothing) {
  Desk desk;
  desk.doc->Turn("Ann", "100", 2);
  desk.doc->SetDocument(database("/"));
  desk.doc->Turn("Ann", "300", 2);
  desk.doc->Reading("Ann", "300", 1);
  desk.doc->SetPace("Ann", "300", 5);
  desk.doc->SetDocument(text("/nowhere/a.md"));
  desk.doc->Turn("Ann", "200", 1);
  desk.doc->SetPace("Ann", "200", 5);
  EXPECT_TRUE(desk.lines.empty());
}

// With no turned hook the document moves the page itself, and an empty name is said as Someone.
TEST(SharedDocument, WithoutTheAppTheTurnMovesThePageItself) {
  Desk desk({}, false);
  desk.doc->SetDocument(pdf(3));
  desk.doc->Turn("", "100", 3);
  EXPECT_EQ(desk.shown()["page"], 3);
  EXPECT_EQ(desk.texts(), std::vector<std::string>{"Someone turned to page 3"});
}

// Reading alone is said only for a page inside the document. Page 0 says the guest is back and
// names the shared page. The shared page stays at 2 throughout, and page 6 and token 99 say
// nothing.
TEST(SharedDocument, ReadingAloneAndComingBack) {
  Desk desk;
  desk.doc->SetDocument(pdf(5, 2));
  desk.doc->Reading("Ann", "100", 4);
  desk.doc->Reading("Ann", "100", 0);
  desk.doc->Reading("Ann", "100", 6);  // past the end
  desk.doc->Reading("Ann", "99", 3);   // wrong token
  ASSERT_EQ(desk.lines.size(), 2u);
  EXPECT_EQ(desk.lines[0], (Json{{"type", "system"},
                                 {"text", "Ann is reading page 4 on their own"},
                                 {"doc", "100"},
                                 {"page", 4}}));
  EXPECT_EQ(desk.lines[1], (Json{{"type", "system"},
                                 {"text", "Ann is back with everyone on page 2"},
                                 {"doc", "100"},
                                 {"page", 2}}));
  EXPECT_EQ(desk.shown()["page"], 2);
}

// The app follows the file's extension: pptx opens as deck, with its pages said as slides, tsv as
// sheet, and docx as write. Setting four pages first is what lets the turn and the pace work on
// the text.
TEST(SharedDocument, ADeckSaysSlideAndATableIsASheet) {
  test::TempDir dir;
  Desk desk;
  desk.doc->SetDocument(text(dir.write("talk.pptx", "x")));
  EXPECT_EQ(desk.shown()["app"], "deck");
  desk.doc->SetPages("200", 4);
  desk.doc->Turn("Ann", "200", 2);
  desk.doc->SetPace("Ann", "200", 60);
  EXPECT_EQ(desk.texts(), (std::vector<std::string>{"Ann turned to slide 2",
                                                    "Ann set the pace: a slide a minute"}));
  desk.doc->SetDocument(text(dir.write("sums.tsv", "a\tb"), "201"));
  EXPECT_EQ(desk.shown()["app"], "sheet");
  desk.doc->SetDocument(text(dir.write("essay.docx", "x"), "202"));
  EXPECT_EQ(desk.shown()["app"], "write");
}

// A text takes a count from 1 to 100000 and then reports it through docPages, while 0 and 100001
// change nothing. A taken count pulls page 7 back inside it, so a count of 1 shows page 1. A PDF
// keeps its own count and reports nothing.
TEST(SharedDocument, PageCountsOnlyForTexts) {
  struct Case {
    std::string name;
    int64_t pages;
    bool taken;
  };
  for (const Case& c : std::vector<Case>{{"one", 1, true},
                                         {"the most", 100000, true},
                                         {"too many", 100001, false},
                                         {"none", 0, false}}) {
    Desk desk;
    Document d = text("/nowhere/a.md");
    d.Page = 7;
    desk.doc->SetDocument(d);
    desk.doc->SetPages("200", c.pages);
    EXPECT_EQ(desk.shown()["pages"], c.taken ? c.pages : 0) << c.name;
    EXPECT_EQ(desk.counted, c.taken ? std::vector<int64_t>{c.pages} : std::vector<int64_t>{})
        << c.name;
    if (c.taken) {
      EXPECT_EQ(desk.shown()["page"], std::min<int64_t>(7, c.pages)) << c.name;
    }
  }
  Desk desk;
  desk.doc->SetDocument(pdf(3));
  desk.doc->SetPages("100", 9);
  EXPECT_EQ(desk.shown()["pages"], 3);
  EXPECT_TRUE(desk.counted.empty());
}

// After 7, the 60 is said as "set", not "slowed", so 7 was not taken. A repeat of the current pace
// is not said. A faster pace is said as sped up, a slower one as slowed down, 0 as turned off, and
// an empty name as Someone. Pace lines carry no page.
TEST(SharedDocument, PaceChangesAreAnnouncedOnce) {
  Desk desk;
  desk.doc->SetDocument(pdf(3));
  for (int64_t seconds : {7, 60, 60, 30, 120, 0, 0})
    desk.doc->SetPace("Ann", "100", seconds);
  desk.doc->SetPace("", "100", 300);
  EXPECT_EQ(desk.texts(), (std::vector<std::string>{
                              "Ann set the pace: a page a minute",
                              "Ann sped the pace up: a page every 30 seconds",
                              "Ann slowed the pace down: a page every 2 minutes",
                              "Ann turned the pace off",
                              "Someone set the pace: a page every 5 minutes",
                          }));
  EXPECT_EQ(desk.shown()["pace"], 300);
  EXPECT_FALSE(desk.lines[0].contains("page"));
}

// A 5 s pace arms a timer due at 5 s. At 5 and 10 s the paced hook steps to pages 2 and 3. At 15 s
// page 3 is the last, so EndPace sets the pace to 0, says so, broadcasts it and leaves no timer,
// and the next 60 s bring no fourth tick.
TEST(SharedDocument, AFiveSecondPaceReadsToTheEndAndStops) {
  Desk desk;
  desk.doc->SetDocument(pdf(3));
  desk.doc->SetPace("Ann", "100", 5);
  desk.clock.advance(4);
  EXPECT_EQ(desk.shown()["page"], 1);
  desk.clock.advance(1);
  EXPECT_EQ(desk.shown()["page"], 2);
  desk.clock.advance(5);
  EXPECT_EQ(desk.shown()["page"], 3);
  EXPECT_EQ(desk.shown()["pace"], 5);
  desk.clock.advance(5);
  EXPECT_EQ(desk.shown()["pace"], 0);
  EXPECT_EQ(desk.texts().back(), "The last page: the pace stopped");
  EXPECT_EQ(desk.messages.back()["doc"]["pace"], 0);
  EXPECT_EQ(desk.clock.running(), 0);
  desk.clock.advance(60);
  EXPECT_EQ(desk.paced, 3);
}

// Bob's turn at 4 s restarts the period, so the next step is due at 9 s. At 8 s page 3 still
// shows, and at 9 s it steps to 4.
TEST(SharedDocument, ATurnByHandGivesTheNewPageAFullPeriod) {
  Desk desk;
  desk.doc->SetDocument(pdf(5));
  desk.doc->SetPace("Ann", "100", 5);
  desk.clock.advance(4);
  desk.doc->Turn("Bob", "100", 3);
  desk.clock.advance(4);
  EXPECT_EQ(desk.shown()["page"], 3);
  desk.clock.advance(1);
  EXPECT_EQ(desk.shown()["page"], 4);
}

// Firing the first document's timer late, after the document changed, neither turns the page nor
// calls paced. The pace still runs for the new document, which is on page 2 after 5 s.
// ClearDocument leaves no timer pending and broadcasts a null doc.
TEST(SharedDocument, AnEarlierDocumentsTimerTurnsNothing) {
  Desk desk;
  desk.doc->SetDocument(pdf(5));
  desk.doc->SetPace("Ann", "100", 5);
  ASSERT_EQ(desk.clock.armed(), 1u);
  desk.doc->SetDocument(pdf(5, 1, "101"));
  desk.clock.fireLate(0);  // the first document's timer, already on its way
  EXPECT_EQ(desk.shown()["page"], 1);
  EXPECT_EQ(desk.paced, 0);
  // The pace carries over to the next paged document.
  desk.clock.advance(5);
  EXPECT_EQ(desk.shown()["page"], 2);
  desk.doc->ClearDocument();
  EXPECT_EQ(desk.clock.running(), 0);
  EXPECT_EQ(desk.messages.back(), (Json{{"type", "doc"}, {"doc", nullptr}}));
}

// EndPace with no pace says and sends nothing. While paced, it says the last-page line, sends
// exactly one broadcast and stops the timer.
TEST(SharedDocument, EndPaceOnlyWhilePaced) {
  Desk desk;
  desk.doc->SetDocument(pdf(3));
  desk.doc->EndPace();
  EXPECT_TRUE(desk.lines.empty());
  desk.doc->SetPace("Ann", "100", 10);
  size_t sent = desk.messages.size();
  desk.doc->EndPace();
  EXPECT_EQ(desk.texts().back(), "The last page: the pace stopped");
  EXPECT_EQ(desk.messages.size(), sent + 1);
  EXPECT_EQ(desk.clock.running(), 0);
}

// A database opens at / when it was left on nothing, on /t/films/3, on a /sql query or on /sqlite.
// A table listing, with or without a query, opens where it was left. back starts false in every
// case.
TEST(SharedDocument, DatabasesOpenWhereTheyWereLeftUnlessOnARowOrAQuery) {
  struct Case {
    std::string at, want;
  };
  for (const Case& c : std::vector<Case>{{"", "/"},
                                         {"/t/films/3", "/"},
                                         {"/sql?q=select", "/"},
                                         {"/sqlite", "/"},
                                         {"/films?_sort=year", "/films?_sort=year"},
                                         {"/films", "/films"}}) {
    Desk desk;
    desk.doc->SetDocument(database(c.at));
    EXPECT_EQ(desk.shown()["at"], c.want) << c.at;
    EXPECT_EQ(desk.shown()["back"], false);
  }
}

// The first three calls change nothing and send nothing. After 101 moves, the trail behind /p101
// holds only the newest 100 places, /p1 to /p100. So 100 steps back reach /p1 with back false, /
// is gone, and one more step changes nothing. places records 101 moves and 100 steps, 201 in all.
TEST(SharedDocument, DatabaseTrailKeepsTheNewestHundred) {
  Desk desk;
  desk.doc->SetDocument(database("/"));
  size_t sent = desk.messages.size();
  desk.doc->SetAt("300", "", true);     // nothing to go back to
  desk.doc->SetAt("300", "/", false);   // already there
  desk.doc->SetAt("301", "/x", false);  // wrong token
  EXPECT_EQ(desk.messages.size(), sent);
  for (int i = 1; i <= 101; ++i)
    desk.doc->SetAt("300", "/p" + std::to_string(i), false);
  EXPECT_EQ(desk.shown()["at"], "/p101");
  EXPECT_EQ(desk.shown()["back"], true);
  for (int i = 0; i < 100; ++i)
    desk.doc->SetAt("300", "", true);
  EXPECT_EQ(desk.shown()["at"], "/p1");  // "/" fell off the end of the trail
  EXPECT_EQ(desk.shown()["back"], false);
  desk.doc->SetAt("300", "", true);
  EXPECT_EQ(desk.shown()["at"], "/p1");
  EXPECT_EQ(desk.places.size(), 201u);
  EXPECT_EQ(desk.places.back(), "/p1");
}

// A place is taken only if it starts with a slash and no segment, once decoded, is . or .. or
// hides a slash or backslash. A protocol-relative start, a bad escape or a missing leading slash
// is refused. Dots inside a name and .. inside the query are fine. A refused place leaves the
// database at / and reports nothing.
TEST(SharedDocument, PlacesLeadingOutOfTheDatabaseAreIgnored) {
  struct Case {
    std::string at;
    bool taken;
  };
  for (const Case& c : std::vector<Case>{{"/films", true},
                                         {"/films/3?_sort=year&q=a/../b", true},
                                         {"/films.json", true},
                                         {"/..films", true},
                                         {"/../../", false},
                                         {"/films/../../viewer", false},
                                         {"/%2e%2e/%2E%2E/", false},
                                         {"/films/%2e%2e", false},
                                         {"/./films", false},
                                         {"/films%2f..%2f..", false},
                                         {"/films\\..\\..", false},
                                         {"/%5c..", false},
                                         {"//elsewhere.example/x", false},
                                         {"/%zz", false},
                                         {"films", false}}) {
    Desk desk;
    desk.doc->SetDocument(database("/"));
    desk.doc->SetAt("300", c.at, false);
    EXPECT_EQ(desk.shown()["at"], c.taken ? c.at : "/") << c.at;
    EXPECT_EQ(desk.places.size(), c.taken ? 1u : 0u) << c.at;
  }
}

// The converter waits for go, so docFile first finds the text not read yet and answers 409. Once
// released, the reading finishes and broadcasts ready. The file answer is JSON of the app and the
// converted text, which shows that the converter got the file name, the bytes, the app and a 90 s
// limit. Another token, or the same token after ClearDocument, gets 404.
TEST(SharedDocument, ATextIsServedOnceReadAndNotAfterItsCleared) {
  test::TempDir dir;
  std::string path = dir.write("essay.md", "# Hello");
  std::mutex mu;
  std::condition_variable cv;
  bool go = false;
  Desk desk([&](const std::string& name, const std::string& bytes, const std::string& app,
                std::chrono::seconds limit, const PictureOffer&) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return go; });
    return Converted{name + "|" + bytes + "|" + app + "|" + std::to_string(limit.count()), ""};
  });
  desk.doc->SetDocument(text(path));
  DocFileAnswer early = desk.doc->docFile("200");
  EXPECT_EQ(early.status, 409);
  EXPECT_EQ(early.body, "not read yet");
  {
    std::lock_guard lock(mu);
    go = true;
  }
  cv.notify_all();
  ASSERT_TRUE(desk.waitFor([](const Json& m) { return m["doc"].value("ready", false); }));
  DocFileAnswer ready = desk.doc->docFile("200");
  EXPECT_EQ(ready.status, 200);
  EXPECT_EQ(Json::parse(ready.body),
            (Json{{"app", "write"}, {"text", "essay.md|# Hello|write|90"}}));
  EXPECT_EQ(desk.doc->docFile("201").status, 404);
  desk.doc->ClearDocument();
  EXPECT_EQ(desk.doc->docFile("200").status, 404);
}

TEST(SharedDocument, TextsThatCantBeReadSayWhy) {
  test::TempDir dir;
  // resize_file makes a file one byte over 32 MiB without writing its bytes.
  std::string big = dir / "big.txt";
  std::filesystem::resize_file(dir.write("big.txt", ""), (32u << 20) + 1);
  struct Case {
    std::string name;
    std::string path;
    Converter convert;
    std::string error;
  };
  // failing and never stand in for converters. never fails the test if called, so the size and
  // file-type refusals must come before any conversion.
  auto failing = [](const std::string&, const std::string&, const std::string&,
                    std::chrono::seconds, const PictureOffer&) {
    return Converted{"", "pandoc gave up"};
  };
  auto never = [](const std::string&, const std::string&, const std::string&, std::chrono::seconds,
                  const PictureOffer&) -> Converted {
    ADD_FAILURE() << "converted a file it should not have";
    return {};
  };
  for (Case& c : std::vector<Case>{
           {"no converter", dir.write("a.md", "x"), {}, "documents can't be read in this build"},
           {"converter fails", dir.write("b.md", "x"), failing, "pandoc gave up"},
           {"too big", big, never, "it's over 32 MB"},
           {"a folder", (std::filesystem::create_directory(dir / "c.md"), dir / "c.md"), never,
            "not a regular file"}}) {
    Desk desk(c.convert);
    Document d = text(c.path);
    desk.doc->SetDocument(d);
    // Each failure is broadcast as an error, never as ready, and the same words are shown.
    ASSERT_TRUE(desk.waitFor([](const Json& m) { return m["doc"].contains("error"); })) << c.name;
    EXPECT_EQ(desk.shown()["error"], c.error) << c.name;
    EXPECT_FALSE(desk.shown().contains("ready")) << c.name;
    desk.doc.reset();  // waits for the reading thread
    // Checked only after the reset, so the reading thread's log line is already in, and there is
    // exactly one.
    ASSERT_EQ(desk.logs.size(), 1u) << c.name;
    EXPECT_EQ(desk.logs[0], "Could not read " + d.Title + ": " + c.error) << c.name;
  }
}

// a.md holds the reading slot inside the converter while b.md is queued and then replaced by c.md.
// When a.md is released, b.md's reader finds its document gone and stops before converting, so
// only a.md and c.md reach the converter.
TEST(SharedDocument, AReaderWhoseDocumentWasReplacedGivesUpBeforeConverting) {
  test::TempDir dir;
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  std::vector<std::string> converted;
  Desk desk([&](const std::string& name, const std::string&, const std::string&,
                std::chrono::seconds, const PictureOffer&) {
    std::unique_lock lock(mu);
    converted.push_back(name);
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    return Converted{"text of " + name, ""};
  });
  desk.doc->SetDocument(text(dir.write("a.md", "a"), "1"));
  {
    std::unique_lock lock(mu);
    // Waits until the converter is inside a.md, so the slot is taken before the next documents
    // arrive.
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return !converted.empty(); }));
  }
  desk.doc->SetDocument(text(dir.write("b.md", "b"), "2"));  // waits for the reading slot
  desk.doc->SetDocument(text(dir.write("c.md", "c"), "3"));
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(desk.waitFor([](const Json& m) { return m["doc"].value("ready", false); }));
  desk.doc.reset();
  EXPECT_EQ(converted, (std::vector<std::string>{"a.md", "c.md"}));
}

// A PDF without a handed file is opened by its path on each request, so once that file is removed
// the answer is 404. A handed file is still read after its name is removed. A FIFO at the path is
// refused without blocking, and a database has no file to serve.
TEST(SharedDocument, APdfIsServedFromItsHandedFileOrItsPath) {
  test::TempDir dir;
  Desk desk;
  Document d = pdf(3);
  d.Path = dir.write("notes.pdf", "%PDF-1.4");
  desk.doc->SetDocument(d);
  DocFileAnswer answer = desk.doc->docFile("100");
  ASSERT_EQ(answer.status, 200);
  ASSERT_TRUE(answer.file);
  char head[8];
  EXPECT_EQ(answer.file->readAt(head, 8, 0), 8);
  std::filesystem::remove(d.Path);
  EXPECT_EQ(desk.doc->docFile("100").status, 404);
  // A handed file outlives its name.
  std::string error;
  d.file = openRegularFile(dir.write("handed.pdf", "%PDF-1.7"), error);
  std::filesystem::remove(dir / "handed.pdf");
  d.Path = "handed.pdf";
  desk.doc->SetDocument(d);
  answer = desk.doc->docFile("100");
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.file->readAt(head, 8, 0), 8);
  EXPECT_EQ(std::string(head, 8), "%PDF-1.7");
  // A FIFO in its place is refused at once rather than waited on.
  d.file = nullptr;
  d.Path = dir / "fifo.pdf";
  ASSERT_EQ(mkfifo(d.Path.c_str(), 0600), 0);
  desk.doc->SetDocument(d);
  EXPECT_EQ(desk.doc->docFile("100").status, 404);
  desk.doc->SetDocument(database("/"));
  EXPECT_EQ(desk.doc->docFile("300").status, 404);
}

}  // namespace
}  // namespace fz

namespace fz {
namespace {

// What a site process reports is checked against the host's own record before the
// application hears of it.
TEST(DocumentChecks, SiteReportsMustFitTheHostsRecord) {
  // pageFits takes pages from 1 to the page count of a PDF or a counted text, and no page at all
  // for an unpaged text or a database. pageCountFits takes counts up to 100000 for texts only.
  // placeFits takes only places inside a database.
  Document pdf3 = pdf(3);
  Document unpaged = text("/nowhere/a.md");
  Document counted = text("/nowhere/b.md");
  counted.Pages = 4;
  Document db = database("/");
  struct Case {
    std::string name;
    bool got, want;
  };
  for (const Case& c : std::vector<Case>{
           {"page of a pdf", pageFits(pdf3, 3), true},
           {"page past the end", pageFits(pdf3, 4), false},
           {"page 0", pageFits(pdf3, 0), false},
           {"page of an unpaged text", pageFits(unpaged, 1), false},
           {"page of a counted text", pageFits(counted, 4), true},
           {"page of a database", pageFits(db, 1), false},
           {"count of a text", pageCountFits(unpaged, 100000), true},
           {"too many pages", pageCountFits(unpaged, 100001), false},
           {"count of a pdf", pageCountFits(pdf3, 5), false},
           {"place of a database", placeFits(db, "/films"), true},
           {"place leading out", placeFits(db, "/../ws"), false},
           {"place of a pdf", placeFits(pdf3, "/films"), false},
       })
    EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace fz

namespace fz {
namespace {

// Stands in for a converter: the bytes "bad" fail with a message naming the file, and anything
// else comes back joined as name|app|bytes.
Converted echoed(const std::string& name, const std::string& bytes, const std::string& app,
                 std::chrono::seconds, const PictureOffer&) {
  if (bytes == "bad") return {"", "couldn't read " + name + ": no"};
  return {name + "|" + app + "|" + bytes, ""};
}

// The posted name loses its folder before the converter sees it. A good read answers 200 with the
// text as JSON, and a failed one answers 422 with the converter's message. A document without a
// converter answers with the build's message.
TEST(SharedDocument, ReadsPostedDocumentsWhenTheSlotIsFree) {
  Desk desk(echoed);
  PostedRead ok = desk.doc->readPosted("dir/a.md", "write", "text");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(Json::parse(ok.body), Json({{"text", "a.md|write|text"}}));
  PostedRead bad = desk.doc->readPosted("b.md", "write", "bad");
  EXPECT_EQ(bad.status, 422);
  EXPECT_EQ(bad.body, "couldn't read b.md: no");
  Desk none;
  EXPECT_EQ(none.doc->readPosted("a.md", "write", "x").body,
            "documents can't be read in this build");
}

// While a queued document is read, a guest's posting is refused at once; a queued document
// waiting for the slot gets it before any guest.
TEST(SharedDocument, TheReadingSlotGoesToTheQueuedDocumentFirst) {
  // The queued text is held inside the converter, and a guest's read meanwhile gets 429 at once
  // instead of waiting. Once the queued text is ready the slot is free, and the same posting is
  // read.
  test::TempDir dir;
  std::mutex mu;
  std::condition_variable cv;
  int entered = 0;
  bool go = false;
  Desk desk([&](const std::string& name, const std::string& bytes, const std::string&,
                std::chrono::seconds, const PictureOffer&) {
    std::unique_lock lock(mu);
    ++entered;
    cv.notify_all();
    cv.wait(lock, [&] { return go; });
    return Converted{name + bytes, ""};
  });
  desk.doc->SetDocument(text(dir.write("queued.md", "q")));
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return entered == 1; }));
  }
  PostedRead refused = desk.doc->readPosted("mine.md", "write", "m");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.body, "another document is being read");
  {
    std::lock_guard lock(mu);
    go = true;
  }
  cv.notify_all();
  ASSERT_TRUE(desk.waitFor([](const Json& m) { return m["doc"].value("ready", false); }));
  EXPECT_EQ(desk.doc->readPosted("mine.md", "write", "m").status, 200);
}

// A stand-in Datasette: answers from a list, counts its starts and stops.
struct FakeBridges {
  // Each bridge logs path?query, answers with the owner's current canned answer and counts stops.
  // On restart it counts a start and returns a fresh bridge on the same owner.
  struct Bridge : DataBridge {
    explicit Bridge(FakeBridges* owner) : owner(owner) {}
    DataAnswer ask(const DataRequest& request) override {
      owner->asked.push_back(request.path + "?" + request.query);
      return owner->answer;
    }
    void stop() override { ++owner->stops; }
    std::shared_ptr<DataBridge> restarted() override {
      ++owner->starts;
      return std::make_shared<Bridge>(owner);
    }
    FakeBridges* owner;
  };
  // starter counts a start and records base|title for each database the document opens.
  StartData starter() {
    return [this](const Document& doc, const std::string& base) {
      ++starts;
      bases.push_back(base + "|" + doc.Title);
      return std::make_shared<Bridge>(this);
    };
  }
  DataAnswer answer;
  std::vector<std::string> asked, bases;
  int starts = 0, stops = 0;
};

// The database from database("/"), titled Films, under the given token.
Document films(std::string token) {
  Document d = database("/");
  d.Token = std::move(token);
  d.Title = "Films";
  return d;
}

// Before any document, and for a token that is not shown, the data route answers 404. Opening the
// database starts one bridge with base /KEY/data/7/. From the answer's headers, Content-Length and
// connection are dropped and the rest are kept. The body is base64-decoded, and in HTML the
// same-page script goes before the last of its two </body> tags, while JSON passes unchanged. A
// failed ask gives 502 and swaps the bridge, with one stop and a second start. Undecodable bytes
// give 502. Clearing stops the bridge and brings back 404.
TEST(SharedDocument, AnswersTheDataRouteThroughTheDatabasesDatasette) {
  FakeBridges bridges;
  DocumentHooks hooks;
  hooks.startData = bridges.starter();
  hooks.key = "KEY";
  SharedDocument doc(std::move(hooks));
  EXPECT_EQ(doc.dataPage("7", {"GET", "/KEY/data/7/", "", {}}).status, 404);
  doc.SetDocument(films("7"));
  EXPECT_EQ(bridges.bases, std::vector<std::string>{"/KEY/data/7/|Films"});
  EXPECT_EQ(doc.dataPage("8", {"GET", "/KEY/data/8/", "", {}}).status, 404);

  bridges.answer = {200,
                    {{"Content-Type", "text/html; charset=utf-8"},
                     {"Content-Length", "9"},
                     {"connection", "close"},
                     {"X-Kept", "1"}},
                    base64("<html><body>a</body></html></body>"),
                    ""};
  DataReply page = doc.dataPage("7", {"GET", "/KEY/data/7/films", "q=1", {}});
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.headers,
            (HeaderList{{"Content-Type", "text/html; charset=utf-8"}, {"X-Kept", "1"}}));
  std::string script = samePageScript("/KEY/data/7/");
  EXPECT_EQ(page.body, "<html><body>a</body></html>" + script + "</body>");
  EXPECT_NE(script.find("\"/KEY/data/7/\""), std::string::npos);

  bridges.answer = {200, {{"Content-Type", "application/json"}}, base64("{\"rows\":[]}"), ""};
  EXPECT_EQ(doc.dataPage("7", {"GET", "/KEY/data/7/films.json", "", {}}).body, "{\"rows\":[]}");

  bridges.answer = {0, {}, "", "it took too long"};
  DataReply failed = doc.dataPage("7", {"GET", "/KEY/data/7/slow", "", {}});
  EXPECT_EQ(failed.status, 502);
  EXPECT_EQ(failed.body, "Datasette couldn't answer: it took too long");
  EXPECT_EQ(bridges.starts, 2);  // restarted
  EXPECT_EQ(bridges.stops, 1);

  bridges.answer = {200, {}, "not base64!", ""};
  EXPECT_EQ(doc.dataPage("7", {"GET", "/KEY/data/7/", "", {}}).status, 502);

  doc.ClearDocument();
  EXPECT_EQ(bridges.stops, 2);
  EXPECT_EQ(doc.dataPage("7", {"GET", "/KEY/data/7/", "", {}}).status, 404);
}

// With no startData hook the database is still shown, but its data route answers 503 with words
// that name the setup script.
TEST(SharedDocument, WithoutPythonTheDataRouteNamesTheSetUp) {
  SharedDocument doc(DocumentHooks{});
  doc.SetDocument(films("7"));
  DataReply reply = doc.dataPage("7", {"GET", "/k/data/7/", "", {}});
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.body,
            "Databases are looked through with Datasette, and this build of Fizzmoot has no "
            "Python for it (scripts/setup.sh).");
}

}  // namespace
}  // namespace fz
