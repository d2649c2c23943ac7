// The Datasette bridge with stand-in scripts run by the system's Python in place of the bridge
// script, and the real bridge script with the tool folder's Python home and a small database.
#include "tools/datasette.h"

#include <filesystem>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "support/films_db.h"
#include "support/temp_dir.h"
#include "support/unboxed.h"
#include "tools/programs.h"
#include "util/base64.h"
#include "web/data_page.h"
#include "web/document.h"

namespace fz {
namespace {

using namespace std::chrono_literals;

// Gathers the lines a bridge logs, from whatever thread logs them, so a test can check afterwards
// that a given line was seen.
struct Logged {
  std::mutex mu;
  std::vector<std::string> lines;
  // The logger captures this, so the Logged must outlive every bridge that was given it.
  Logger logger() {
    return [this](const std::string& line) {
      std::lock_guard lock(mu);
      lines.push_back(line);
    };
  }
  bool has(const std::string& line) {
    std::lock_guard lock(mu);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

// Answers with the request's path in the body; what else it does comes before.
constexpr const char* kEcho = R"PY(
import base64, json, os, sys, time
out = os.fdopen(os.dup(1), "wb")
def say(o):
    out.write(b"\0FZ " + json.dumps(o).encode() + b"\n"); out.flush()
%s
say({"ready": True})
for line in sys.stdin:
    r = json.loads(line)
    %s
    say({"status": 200, "headers": [["Content-Type", "text/plain"]],
         "body": base64.b64encode((r["method"] + " " + r["path"] + "?" + r["query"] + " " +
                                   json.dumps(r["headers"]) + " " + " ".join(sys.argv[1:])).encode()).decode()})
)PY";

// Fills the two %s slots of kEcho. before goes at top level ahead of the ready line, and
// perRequest goes inside the request loop, so any later lines of perRequest need the loop's
// four-space indent. The default "pass" keeps the loop body valid Python. The finished script must
// fit in 4096 bytes.
std::string echo(const std::string& before, const std::string& perRequest = "pass") {
  char text[4096];
  std::snprintf(text, sizeof text, kEcho, before.c_str(), perRequest.c_str());
  return text;
}

// Each test gets a fresh folder, a document whose file is not a real database, and a python tool
// set to the system's python3 to run the script handed to start.
class BridgeTest : public testing::Test {
 protected:
  void SetUp() override {
    python_ =
        std::make_unique<WasmTool>(ToolSetup{"python", "/usr/bin/python3", "", {}, {}, {}, ""});
    doc_.Token = "17";
    // The name holds #, % and ?, which the bridge replaces; the first test expects the folder name
    // fi_l_m_s.db.
    doc_.Path = dir_.write("fi#l%m?s.db", "not really a database");
    doc_.Title = "Films";
    doc_.Kind = "db";
  }

  // Makes a data folder for doc_ under the test folder and starts a bridge running script. The
  // base /k/data/17/ matches token 17, and the echo script prints it back as its last argument.
  std::shared_ptr<Datasette> start(const std::string& script, DatasetteLimits limits = {}) {
    DatasetteStart start;
    start.python = python_;
    start.folder = DataFolder::make(dir_.path().string(), doc_, start.failed);
    start.title = doc_.Title;
    start.base = "/k/data/17/";
    start.log = logged_.logger();
    start.limits = limits;
    start.script = script;
    return Datasette::start(std::move(start));
  }

  // Answer bodies arrive base64-encoded; "?" marks a body that would not decode.
  static std::string body(const DataAnswer& answer) {
    return unbase64(answer.body64).value_or("?");
  }

  test::Unboxed unboxed_;  // the stand-ins run the system's Python, which no box would let read
  test::TempDir dir_;
  std::shared_ptr<WasmTool> python_;
  Document doc_;
  Logged logged_;
};

// Only lines that begin with the marker \0FZ are answers. The printed greeting, the stray line and
// the per-request babble must not break reading, and the bridge logs the greeting and the babble
// prefixed with "Datasette said: ".
TEST_F(BridgeTest, AsksOneLineAndReadsTheMarkedAnswerPastStrayOutput) {
  auto bridge = start(echo(
      "print('hello from python', flush=True)\nsys.stdout.write('stray\\n'); sys.stdout.flush()",
      "out.write(b'babble\\n'); out.flush()"));
  // The fields are method, path, query and headers, which the echo body shows back in that order.
  DataAnswer answer = bridge->ask(
      {"GET", "/k/data/17/fi_l_m_s", "a=1&b=%20", {{"Accept", "text/html"}, {"Cookie", "c=1"}}});
  ASSERT_EQ(answer.error, "");
  EXPECT_EQ(answer.status, 200);
  // The bridge links the database into data-<token> under the folder, with #, % and ? replaced by
  // underscores: fi#l%m?s.db becomes fi_l_m_s.db.
  std::string folder = dir_ / "data-17";
  // After the method, target and headers come the script's arguments: the linked database path,
  // the title and the base.
  EXPECT_EQ(body(answer),
            "GET /k/data/17/fi_l_m_s?a=1&b=%20 [[\"Accept\", \"text/html\"], "
            "[\"Cookie\", \"c=1\"]] " +
                folder + "/fi_l_m_s.db Films /k/data/17/");
  EXPECT_TRUE(logged_.has("Datasette said: hello from python"));
  EXPECT_TRUE(logged_.has("Datasette said: babble"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/fi_l_m_s.db"));
  // The folder's removal is checked only after both stop and dropping the last reference to the
  // bridge.
  bridge->stop();
  bridge.reset();
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the data folder was left";
}

// One way for the script to fail, with the limits it runs under and the exact error that ask must
// report.
struct FailureCase {
  std::string name;
  std::string before;      // run before the ready line
  std::string perRequest;  // run for each request
  // Three fields, as the cases use them: the time to start, the time for one answer and the
  // largest answer in bytes.
  DatasetteLimits limits;
  std::string error;
};

// Names each case after its name field in gtest's output.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

class BridgeFailureTest : public BridgeTest, public testing::WithParamInterface<FailureCase> {};

// Every script sleeps or waits far past 10 s, so the test passes only if the limits, and not the
// script, end each ask.
TEST_P(BridgeFailureTest, SaysWhyItCouldNotAnswer) {
  const FailureCase& c = GetParam();
  auto bridge = start(echo(c.before, c.perRequest), c.limits);
  auto began = std::chrono::steady_clock::now();
  DataAnswer answer = bridge->ask({"GET", "/k/data/17/", "", {}});
  EXPECT_EQ(answer.error, c.error);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
}

// never_ready sleeps 60 s before its ready line against a 300 ms start limit. slow_answer sleeps
// against a 300 ms answer limit. endless_line writes the marker followed by 3 MiB with no newline
// against a 1 MiB cap, so the size check must trip before any line ends. In not_json, continue
// skips the echo answer, so the malformed line is the only answer the bridge sees.
INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeFailureTest,
    testing::Values(
        FailureCase{"never_ready",
                    "time.sleep(60)",
                    "pass",
                    {300ms, 20s, 64u << 20},
                    "it didn't start in time"},
        FailureCase{"crash_at_start", "sys.exit(3)", "pass", {}, "exit status 3"},
        FailureCase{"crash_on_a_request", "", "os._exit(5)", {}, "exit status 5"},
        FailureCase{
            "slow_answer", "", "time.sleep(60)", {20s, 300ms, 64u << 20}, "it took too long"},
        FailureCase{"endless_line",
                    "",
                    "out.write(b'\\0FZ ' + b'x' * (3 << 20)); out.flush(); time.sleep(60)",
                    {20s, 20s, 1u << 20},
                    "the page is over 1 MB"},
        FailureCase{"not_json",
                    "",
                    "out.write(b'\\0FZ {nope\\n'); out.flush(); continue",
                    {},
                    "its answer is no answer"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The script sleeps 0.5 s before its ready line; ask must wait for that line instead of failing.
TEST_F(BridgeTest, ARequestDuringStartUpWaitsForTheReadyLine) {
  auto bridge = start(echo("time.sleep(0.5)"));
  DataAnswer answer = bridge->ask({"GET", "/k/data/17/x", "", {}});
  EXPECT_EQ(answer.error, "");
  EXPECT_EQ(answer.status, 200);
}

// After stop, ask must report some error; restarted() gives a new bridge from the same setup, and
// that bridge answers again.
TEST_F(BridgeTest, AStoppedBridgeSaysSoAndARestartAnswersAgain) {
  auto bridge = start(echo(""));
  ASSERT_EQ(bridge->ask({"GET", "/k/data/17/", "", {}}).error, "");
  bridge->stop();
  EXPECT_NE(bridge->ask({"GET", "/k/data/17/", "", {}}).error, "");
  std::shared_ptr<DataBridge> again = bridge->restarted();
  EXPECT_EQ(again->ask({"GET", "/k/data/17/", "", {}}).error, "");
  again->stop();
}

TEST_F(BridgeTest, ADatabaseGrownTooBigIsNotShared) {
  // One byte over 512 MiB, that is (512 << 20) + 1. The bridge still starts, and the refusal shows
  // up on the first ask.
  std::filesystem::resize_file(doc_.Path, (512ull << 20) + 1);
  auto bridge = start(echo(""));
  EXPECT_EQ(bridge->ask({"GET", "/k/data/17/", "", {}}).error, "too big to share");
}

// When the document carries an open file, the folder holds a copy of it instead of a symlink, and
// linked() is empty.
TEST(DataFolder, CopiesAHandedFileUnderTheReplacedName) {
  test::TempDir dir;
  Document doc;
  doc.Token = "5";
  doc.Path = "what?#%.sqlite";
  std::string error;
  doc.file = openRegularFile(dir.write("source", std::string(200000, 'q')), error);
  ASSERT_TRUE(doc.file) << error;
  auto folder = DataFolder::make(dir.path().string(), doc, error);
  ASSERT_TRUE(folder) << error;
  // what?#%.sqlite becomes what___.sqlite, with each of ?, # and % replaced by one underscore.
  EXPECT_EQ(folder->database(), dir / "data-5/what___.sqlite");
  EXPECT_FALSE(std::filesystem::is_symlink(folder->database()));
  EXPECT_EQ(std::filesystem::file_size(folder->database()), 200000u);
  EXPECT_EQ(folder->linked(), "");
  // Dropping the folder removes data-5 along with the copy.
  folder.reset();
  EXPECT_FALSE(std::filesystem::exists(dir / "data-5"));
}

// The real bridge script with the tool folder's Python home, boxed where the sandbox is on.
TEST(RealDatasette, BrowsesASmallDatabase) {
  std::string home = pythonHome();
  if (home.empty()) GTEST_SKIP() << "no Python home here (scripts/setup.sh makes one)";
  test::TempDir dir;
  // filmsDatabase clears Path when the database could not be written.
  Document doc = test::filmsDatabase(dir.path().string(), "99");
  ASSERT_FALSE(doc.Path.empty());
  auto python = std::make_shared<WasmTool>(pythonSetup(home));
  Logged logged;
  // tmp is the starter's scratch folder; it must be empty again once the bridge is gone.
  std::filesystem::create_directory(dir / "tmp");
  StartData starter = datasetteStarter(python, dir / "tmp", logged.logger());
  ASSERT_TRUE(starter);
  std::shared_ptr<DataBridge> bridge = starter(doc, "/k/data/99/");
  DataAnswer page =
      bridge->ask({"GET", "/k/data/99/fi_l_m_s/films", "", {{"Accept", "text/html"}}});
  ASSERT_EQ(page.error, "");
  EXPECT_EQ(page.status, 200);
  DataReply reply = dataReply(page, "/k/data/99/");
  EXPECT_NE(reply.body.find("Vertigo"), std::string::npos);
  EXPECT_NE(reply.body.find("type: 'went'"), std::string::npos);
  // _shape=array asks Datasette for the rows as a plain JSON array. rowid appears because the
  // table declares no primary key.
  DataAnswer rows = bridge->ask({"GET", "/k/data/99/fi_l_m_s/films.json", "_shape=array", {}});
  ASSERT_EQ(rows.error, "");
  EXPECT_EQ(
      unbase64(rows.body64).value_or(""),
      R"([{"rowid": 1, "title": "Vertigo", "year": 1958}, {"rowid": 2, "title": "Psycho", "year": 1960}])");
  // Guest SQL reads, never writes.
  DataAnswer write = bridge->ask({"GET", "/k/data/99/fi_l_m_s.json", "sql=DELETE+FROM+films", {}});
  ASSERT_EQ(write.error, "");
  // A refused write shows up as a non-200 status from Datasette, not as an error from the bridge.
  EXPECT_NE(write.status, 200);
  bridge->stop();
  bridge.reset();
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
}

}  // namespace
}  // namespace fz

namespace fz {
namespace {

// answerFrom turns one answer line into status, headers and body64. The third case puts body first
// and hides a look-alike "body" inside a header value, so the parser must read JSON keys rather
// than search the text. A status of 700, a missing body, an unterminated body and plain text each
// yield status 0 and the same error.
TEST(Datasette, ReadsAnswerLines) {
  struct Case {
    std::string line;
    int status;
    HeaderList headers;
    std::string body64;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"status":200,"headers":[["content-type","text/html"]],"body":"aGk="})",
            200,
            {{"content-type", "text/html"}},
            "aGk=",
            ""},
           {R"({"status": 404, "headers": [], "body": "eA=="})", 404, {}, "eA==", ""},
           {R"({"body":"eA==","status":201,"headers":[["x","\"body\":\"no\""]]})",
            201,
            {{"x", "\"body\":\"no\""}},
            "eA==",
            ""},
           {R"({"status":200,"headers":[],"body":""})", 200, {}, "", ""},
           {R"({"status":700,"headers":[],"body":""})", 0, {}, "", "its answer is no answer"},
           {R"({"status":200,"headers":[]})", 0, {}, "", "its answer is no answer"},
           {R"({"status":200,"headers":[],"body":"eA==)", 0, {}, "", "its answer is no answer"},
           {"not json", 0, {}, "", "its answer is no answer"}}) {
    DataAnswer answer = Datasette::answerFrom(c.line);
    EXPECT_EQ(answer.error, c.error) << c.line;
    EXPECT_EQ(answer.status, c.status) << c.line;
    EXPECT_EQ(answer.headers, c.headers) << c.line;
    EXPECT_EQ(answer.body64, c.body64) << c.line;
  }
}

}  // namespace
}  // namespace fz
