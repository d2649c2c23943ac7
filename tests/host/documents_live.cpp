// The shared document with a real host and media server, with the guest service in this
// process and in a boxed site process: guests get the document and its file, turn the page,
// read on their own and set a pace, while the application's part (showing the turned page, the
// paced turn) is played by the test; a killed site comes back on the page the host is on.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/asio/ip/tcp.hpp>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "host/host.h"
#include "host/ports.h"
#include "site/process/site_proc.h"
#include "site/sandbox.h"
#include "support/films_db.h"
#include "support/guest_socket.h"
#include "support/http_call.h"
#include "support/make_media.h"
#include "support/temp_dir.h"
#include "tools/programs.h"
#include "util/base64.h"
#include "util/process.h"

namespace fz {
namespace {

using namespace std::chrono_literals;
using test::httpCall;

// Puts the build folder from FIZZMOOT_BUILD, or 'build' when it is unset, in front of the path:
// built("/bin/fizzmoot") gives build/bin/fizzmoot.
std::string built(const std::string& relative) {
  const char* build = std::getenv("FIZZMOOT_BUILD");
  return std::string(build ? build : "build") + relative;
}

// The whole file as bytes; empty if it cannot be opened.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Run once with "in_process" and once with "site"; the parameter decides whether the host boxes
// its site process.
class DocumentsLive : public ::testing::TestWithParam<std::string> {
 protected:
  // Runs once for the suite. It points TMPDIR into a shared temp folder, which processes started
  // afterwards inherit. It then has ffmpeg encode a one-second 320×180 H.264 and Opus clip, whose
  // bytes each host gets as Standby.
  static void SetUpTestSuite() {
    folder_ = new test::TempDir;
    std::string tmp = *folder_ / "tmp";
    std::filesystem::create_directory(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string path = *folder_ / "standby.mp4";
    ASSERT_TRUE(
        test::ffmpeg({"-f",   "lavfi",   "-i",        "testsrc2=size=320x180:rate=30:duration=1",
                      "-f",   "lavfi",   "-i",        "sine=duration=1",
                      "-c:v", "libx264", "-bf",       "0",
                      "-c:a", "libopus", "-ar",       "48000",
                      "-ac",  "2",       "-shortest", path}));
    standby_ = readFile(path);
  }
  static void TearDownTestSuite() { delete folder_; }

  void SetUp() override {
    // The site mode needs Landlock; without it the test is skipped before host_ exists, which
    // TearDown checks.
    if (GetParam() == "site" && !sandboxing()) GTEST_SKIP() << "no Landlock: no boxed site";
    host_ = std::make_unique<Host>();
    // Lines are appended under mu_ because log() reads them from the test thread.
    host_->Log = [this](const std::string& line) {
      std::lock_guard lock(mu_);
      log_ += line + "\n";
    };
    host_->MediaMTX = built("/lib/fizzmoot/bin/fizzmoot-media");
    host_->SiteProgram = built("/bin/fizzmoot");
    host_->Sandbox = GetParam() == "site";
    host_->HTTPPort = freePort();
    host_->ICEPort = freeICEPort();
    host_->Standby = standby_;
    // The application's part: a turned page is shown, a paced turn shows the next page or
    // ends the pace on the last.
    host_->Turned = [this](int64_t page) { show(page); };
    // page_ is read under the lock, then show or EndPace runs outside it, since show takes mu_
    // itself. With kPages 3, a pace tick on page 2 shows page 3, and the next tick finds page 3
    // and ends the pace.
    host_->Paced = [this] {
      int64_t page;
      {
        std::lock_guard lock(mu_);
        page = page_;
      }
      if (page < kPages) {
        show(page + 1);
      } else {
        host_->EndPace();
      }
    };
  }
  void TearDown() override {
    // Stops only a host that SetUp actually made.
    if (host_) host_->Stop();
  }

  // page_ is set before the host hears of the page, so appPage already gives the new page when
  // guests are told of it.
  void show(int64_t page) {
    {
      std::lock_guard lock(mu_);
      page_ = page;
    }
    host_->SetPage(page);
  }
  int64_t appPage() {
    std::lock_guard lock(mu_);
    return page_;
  }
  std::string log() {
    std::lock_guard lock(mu_);
    return log_;
  }

  // A guest of the running host, named.
  std::unique_ptr<test::GuestSocket> guest(const std::string& name) {
    // Connects with the host's key; a socket that did not upgrade gives null, which callers assert
    // on.
    auto socket = std::make_unique<test::GuestSocket>(host_->HTTPPort, host_->Key());
    if (!socket->upgraded()) return nullptr;
    socket->send({{"type", "join"}, {"name", name}});
    return socket;
  }
  // The first message, received so far or from now on, that `wanted` accepts; the order in
  // which a turn's line and its "doc" arrive depends on where the guest service runs.
  Json find(test::GuestSocket& guest, const std::function<bool(const Json&)>& wanted) {
    // Messages already read for this guest are searched first, so one skipped while waiting for
    // another is not lost. New messages wait up to 10 s each and are kept too.
    std::vector<Json>& seen = seen_[&guest];
    for (const Json& m : seen)
      if (wanted(m)) return m;
    for (Json m; !(m = guest.next(10s)).is_null();) {
      seen.push_back(m);
      if (wanted(m)) return m;
    }
    // Null when 10 s pass with no new message.
    return nullptr;
  }
  Json lineSaying(test::GuestSocket& guest, const std::string& text) {
    return find(guest, [&](const Json& m) {
      return m.value("type", "") == "system" && m.value("text", "") == text;
    });
  }
  Json docOnPage(test::GuestSocket& guest, int64_t page) {
    Json m = find(guest, [&](const Json& m) {
      // Matches a doc message whose inner doc is on the given page, and returns that inner object,
      // or null when none arrives.
      return m.value("type", "") == "doc" && m["doc"].is_object() && m["doc"]["page"] == page;
    });
    return m.is_object() ? m["doc"] : m;
  }

  static constexpr int64_t kPages = 3;
  static inline test::TempDir* folder_ = nullptr;
  static inline std::string standby_;
  std::unique_ptr<Host> host_;
  std::mutex mu_;
  std::string log_;
  // The page the application last showed; it starts at 1, like the document.
  int64_t page_ = 1;
  // Messages already read from each guest, keyed by the socket's address, for find.
  std::map<test::GuestSocket*, std::vector<Json>> seen_;
};

INSTANTIATE_TEST_SUITE_P(Modes, DocumentsLive, ::testing::Values("in_process", "site"),
                         [](const auto& info) { return info.param; });

// Starts the host with a three-page PDF. One guest then checks the hello, the file route, a page
// turn, reading alone and a paced run to the end. In site mode the site process is killed, and a
// new guest must find the document on the host's page.
TEST_P(DocumentsLive, GuestsReadAlongTurnReadAloneAndSetAPace) {
  test::TempDir dir;
  const std::string pdf = test::pdfWithPages(kPages);
  Document doc;
  doc.Token = "1700000000001";
  doc.Path = dir.write("notes.pdf", pdf);
  doc.Title = "notes";
  doc.Kind = "pdf";
  doc.Pages = kPages;
  doc.Page = 1;
  ASSERT_EQ(host_->Start(), "") << log();
  host_->SetDocument(doc);

  auto ann = guest("Ann");
  ASSERT_TRUE(ann);
  Json hello = ann->nextOf("hello");
  // hello carries the document under doc.doc, and the file's path on the server must not appear in
  // it.
  ASSERT_TRUE(hello["doc"]["doc"].is_object()) << hello.dump();
  EXPECT_EQ(hello["doc"]["doc"]["token"], doc.Token);
  EXPECT_EQ(hello["doc"]["doc"]["pages"], kPages);
  EXPECT_EQ(hello["doc"]["doc"]["kind"], "pdf");
  EXPECT_FALSE(hello["doc"]["doc"].contains("Path"));

  // The file itself, whole, in ranges, and never for another token.
  const std::string route = "/" + host_->Key() + "/doc/";
  test::HttpReply whole = httpCall(host_->HTTPPort, "GET", route + doc.Token);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, pdf);
  EXPECT_EQ(whole.headers["Content-Type"], "application/pdf");
  test::HttpReply part =
      httpCall(host_->HTTPPort, "GET", route + doc.Token, "", {{"Range", "bytes=0-7, -6"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_NE(part.body.find("%PDF-1.4"), std::string::npos);
  EXPECT_NE(part.body.find("%%EOF\n"), std::string::npos);
  test::HttpReply again = httpCall(host_->HTTPPort, "GET", route + doc.Token, "",
                                   {{"If-Modified-Since", whole.headers["Last-Modified"]}});
  // Sending Last-Modified back as If-Modified-Since gets 304; any other token gets 404.
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(httpCall(host_->HTTPPort, "GET", route + "1700000000002").status, 404);

  // A guest's turn reaches the application through Turned, whose show sets the host's page. So the
  // guest gets both the 'turned' line and a doc on page 2, and appPage gives 2.
  ann->send({{"type", "doc_page"}, {"token", doc.Token}, {"page", 2}});
  Json turned = lineSaying(*ann, "Ann turned to page 2");
  ASSERT_TRUE(turned.is_object()) << log();
  EXPECT_EQ(turned["doc"], doc.Token);
  EXPECT_EQ(turned["page"], 2);
  ASSERT_TRUE(docOnPage(*ann, 2).is_object());
  EXPECT_EQ(appPage(), 2);

  ann->send({{"type", "doc_read"}, {"token", doc.Token}, {"page", 3}});
  EXPECT_TRUE(lineSaying(*ann, "Ann is reading page 3 on their own").is_object());
  ann->send({{"type", "doc_read"}, {"token", doc.Token}, {"page", 0}});

  // A 5 s pace turns to the last page by itself, then stops there.
  ann->send({{"type", "doc_pace"}, {"token", doc.Token}, {"pace", 5}});
  EXPECT_TRUE(lineSaying(*ann, "Ann set the pace: a page every 5 seconds").is_object());
  Json last = docOnPage(*ann, 3);
  ASSERT_TRUE(last.is_object()) << log();
  EXPECT_EQ(last["pace"], 5);
  EXPECT_TRUE(lineSaying(*ann, "The last page: the pace stopped").is_object()) << log();
  EXPECT_EQ(appPage(), 3);

  if (GetParam() != "site") return;
  // A killed site comes back with the document, on the page the host is on.
  std::shared_ptr<SiteProc> first = host_->site();
  ASSERT_TRUE(first);
  ::kill(first->pid(), SIGKILL);
  std::unique_ptr<test::GuestSocket> bob;
  Json back;
  // Polls every 50 ms, up to 200 times (about 10 s), until site() gives a process other than the
  // killed one and a guest joined there gets a hello that holds a document.
  for (int i = 0; i < 200 && !back.is_object(); ++i) {
    std::this_thread::sleep_for(50ms);
    std::shared_ptr<SiteProc> now = host_->site();
    if (!now || now == first || !(bob = guest("Bob"))) continue;
    Json bobHello = bob->nextOf("hello");
    if (bobHello["doc"]["doc"].is_object()) back = bobHello["doc"]["doc"];
  }
  ASSERT_TRUE(back.is_object()) << log();
  EXPECT_EQ(back["token"], doc.Token);
  EXPECT_EQ(back["page"], 3);
  EXPECT_EQ(httpCall(host_->HTTPPort, "GET", route + doc.Token).body, pdf);
  // Its guests turn the page as before, through the host.
  bob->send({{"type", "doc_page"}, {"token", doc.Token}, {"page", 1}});
  ASSERT_TRUE(docOnPage(*bob, 1).is_object()) << log();
  EXPECT_EQ(appPage(), 1);
}

// A server on loopback that counts who connects to it: documents name it, and nobody may.
class Watched {
 public:
  // Binds an ephemeral loopback port. The acceptor is non-blocking so that connections() can drain
  // pending accepts without waiting.
  Watched() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    acceptor_.non_blocking(true);
  }
  int port() const { return acceptor_.local_endpoint().port(); }
  // Accepts every connection already queued and stops at the first error, which comes once the
  // queue is empty; the count is the connections made since the last call.
  int connections() {
    int count = 0;
    boost::system::error_code ec;
    while (!ec) {
      boost::asio::ip::tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (!ec) ++count;
    }
    return count;
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
};

// A real 2×1 PNG.
const std::string kPng = *unbase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAd9AL+3s6DGwAAAABJRU5E"
    "rkJggg==");

// Texts read by the real pandoc: a queued .docx with a picture, and guests' own documents
// through the reading route, none of which gets anything outside its work folder.
TEST_P(DocumentsLive, TextsAreReadWithThePicturesTheyHold) {
  // Skipped without pandoc; when it is present, it first writes a docx from Markdown with a
  // picture beside it.
  const std::string pandoc = findPandoc();
  if (pandoc.empty()) GTEST_SKIP() << "no pandoc here (scripts/setup.sh places one)";
  test::TempDir dir;
  dir.write("dot.png", kPng);
  std::string source = dir.write("trip.md", "# Trip\n\n![A small picture](dot.png)\n\nAfter it.\n");
  Collected made = runCollected(
      {pandoc, source, "--resource-path=" + dir.path().string(), "-o", dir / "trip.docx"}, 60s);
  ASSERT_TRUE(made.status.success()) << made.output << made.error;
  Document doc;
  doc.Token = "1700000000101";
  doc.Path = dir / "trip.docx";
  doc.Title = "trip";
  doc.Kind = "text";
  ASSERT_EQ(host_->Start(), "") << log();
  host_->SetDocument(doc);
  auto ann = guest("Ann");
  ASSERT_TRUE(ann);
  // Waits for a doc message whose inner doc has ready set before asking for the text.
  Json ready = find(*ann, [](const Json& m) {
    return m.value("type", "") == "doc" && m["doc"].is_object() && m["doc"].value("ready", false);
  });
  ASSERT_TRUE(ready.is_object()) << log();
  const std::string key = "/" + host_->Key();
  test::HttpReply text = httpCall(host_->HTTPPort, "GET", key + "/doc/" + doc.Token);
  ASSERT_EQ(text.status, 200) << text.body;
  // For a text document, the doc route answers JSON holding the app and the Markdown that was
  // read, not the file's bytes.
  Json read = Json::parse(text.body);
  EXPECT_EQ(read["app"], "write");
  std::string office = read["text"];
  const std::string block = "```image {alt=\"A small picture\" w=2 h=1}\nasset:";
  size_t at = office.find(block);
  ASSERT_NE(at, std::string::npos) << office;
  EXPECT_TRUE(office.starts_with("# Trip\n\n")) << office;
  // The 16 characters after 'asset:' are the picture's id, fetched back through the img route and
  // compared with the original bytes.
  std::string id = office.substr(at + block.size(), 16);
  test::HttpReply picture = httpCall(host_->HTTPPort, "GET", key + "/img/" + id);
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.body, kPng);

  test::HttpReply sheet = httpCall(host_->HTTPPort, "POST", key + "/read?name=sums.csv&app=sheet",
                                   "Name,Sum\nAnn,=1+2\n");
  ASSERT_EQ(sheet.status, 200) << sheet.body;
  EXPECT_EQ(Json::parse(sheet.body)["text"], "Name | Sum\n--- | ---\nAnn | '=1+2\n");

  // Outside files and addresses a document names stay outside: alternative text at most.
  Watched server;
  // In site mode the canary is the suite folder's path; otherwise it is a file holding CANARY in
  // the test's own folder.
  std::string canary =
      GetParam() == "site" ? folder_->path().string() : dir.write("canary", "CANARY");
  std::string outside = "![host](/etc/hostname)\n\n![canary](" + canary +
                        ")\n\n![far](http://127.0.0.1:" + std::to_string(server.port()) +
                        "/x.png)\n\n<img src=\"../dot.png\">\n";
  test::HttpReply named =
      httpCall(host_->HTTPPort, "POST", key + "/read?name=notes.md&app=write", outside);
  ASSERT_EQ(named.status, 200) << named.body;
  std::string got = Json::parse(named.body)["text"];
  EXPECT_EQ(got.find("asset:"), std::string::npos) << got;
  EXPECT_EQ(got.find("CANARY"), std::string::npos) << got;
  test::HttpReply tex = httpCall(host_->HTTPPort, "POST", key + "/read?name=paper.tex&app=write",
                                 "\\input{/etc/hostname}\n\\input{" + canary + "}\nafter\n");
  // Only an answer of some kind is required; the check is that no canary text comes back in it.
  EXPECT_NE(tex.status, 0);
  EXPECT_EQ(tex.body.find("CANARY"), std::string::npos) << tex.body;
  // Nothing read above may have connected to the watched server.
  EXPECT_EQ(server.connections(), 0);

  // More kinds, each through the route: a wiki page, a web page and slides pandoc writes.
  std::string slides = dir.write("talk.md", "# One\n\nhello\n\n# Two\n\nworld\n");
  ASSERT_TRUE(runCollected({pandoc, slides, "-o", dir / "talk.pptx"}, 60s).status.success());
  struct Kind {
    std::string name, app, body, expected;
  };
  for (const Kind& k :
       std::vector<Kind>{{"page.wiki", "write", "== Heading ==\n\n'''bold''' words\n",
                          "## Heading\n\n**bold** words\n"},
                         {"page.html", "write", "<h1>Hi</h1><p>there</p>", "# Hi\n\nthere\n"},
                         {"talk.pptx", "deck", readFile(dir / "talk.pptx"), "---\n\n## Two"}}) {
    test::HttpReply reply =
        httpCall(host_->HTTPPort, "POST", key + "/read?name=" + k.name + "&app=" + k.app, k.body);
    ASSERT_EQ(reply.status, 200) << k.name << ": " << reply.body;
    EXPECT_NE(Json::parse(reply.body)["text"].get<std::string>().find(k.expected),
              std::string::npos)
        << k.name << ": " << reply.body;
  }

  test::HttpReply refused =
      httpCall(host_->HTTPPort, "POST", key + "/read?name=a.pages&app=write", "x");
  // A refusal comes back as 422 with readDocument's error as the body.
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body, "can't read .pages files");
}

// A database browsed through the data route with the real Datasette.
TEST_P(DocumentsLive, GuestsBrowseASharedDatabase) {
  // Skipped when pythonHome() is empty.
  if (pythonHome().empty()) GTEST_SKIP() << "no Python home here (scripts/setup.sh makes one)";
  test::TempDir dir;
  Document doc = test::filmsDatabase(dir.path().string(), "1700000000201");
  ASSERT_FALSE(doc.Path.empty());
  ASSERT_EQ(host_->Start(), "") << log();
  host_->SetDocument(doc);
  const std::string data = "/" + host_->Key() + "/data/" + doc.Token + "/";
  test::HttpReply page =
      httpCall(host_->HTTPPort, "GET", data + "fi_l_m_s/films", "", {{"Accept", "text/html"}});
  ASSERT_EQ(page.status, 200) << page.body << log();
  EXPECT_NE(page.body.find("Vertigo"), std::string::npos);
  EXPECT_NE(page.body.find("type: 'went'"), std::string::npos);
  // The header may come back under either spelling, so both are looked up.
  std::string type = page.headers.count("content-type") ? page.headers["content-type"]
                                                        : page.headers["Content-Type"];
  EXPECT_TRUE(type.starts_with("text/html")) << type;
  test::HttpReply rows =
      httpCall(host_->HTTPPort, "GET", data + "fi_l_m_s/films.json?_shape=array");
  ASSERT_EQ(rows.status, 200) << rows.body;
  EXPECT_EQ(Json::parse(rows.body)[0]["title"], "Vertigo");
  // A route with another token gets 404.
  EXPECT_EQ(httpCall(host_->HTTPPort, "GET", "/" + host_->Key() + "/data/1/fi_l_m_s").status, 404);
  host_->ClearDocument();
  // After ClearDocument the same route gets 404.
  EXPECT_EQ(httpCall(host_->HTTPPort, "GET", data + "fi_l_m_s/films").status, 404);
}

}  // namespace
}  // namespace fz
