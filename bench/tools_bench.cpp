// The tools under load, with the guest service in this process and this build's pandoc and
// Python. Prints, each with its goal:
//   read_p50_ms         the reading route on 10 KiB of Markdown (goal: at most 50)
//   pandoc_2mb_extra    reading 2 MB of Markdown beside plain pandoc on it (goal: at most 5%)
//   zarn_mbps           the rewriter alone (goal: at least 300)
//   datasette_start_s   from start to the ready line (goal: at most 0.6)
//   data_*              the data route's p50/p99 and rate for a row page and for 1,000 JSON
//                       rows, beside `datasette serve --immutable` on the same database (goal:
//                       at least 80% of its rate)
//   copy_512mib_s       the data folder's copy of a handed 512 MiB database (goal: at most 1)
//   python_rss_mib      the bridge's Python after the pages above (goal: at most 50)
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "docs/office_text.h"
#include "docs/read_document.h"
#include "host/ports.h"
#include "site/process/hidden_roles.h"
#include "support/http_call.h"
#include "support/temp_dir.h"
#include "tools/data_folder.h"
#include "tools/programs.h"
#include "tools/session_tools.h"
#include "util/process.h"
#include "web/document.h"
#include "web/open_file.h"
#include "web/web.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr const char* kKey = "BenchToolsKey_01234567";

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

std::string markdownOf(size_t bytes) {
  std::string text = "---\ntitle: Bench\n---\n\n";
  for (int i = 0; text.size() < bytes; ++i) {
    text += "## Part " + std::to_string(i) + "\n\nSome *words* and **more** words, a [link](x) ";
    text += "and `code`, over and over, until the paragraph is long enough to wrap.\n\n";
    text += "- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
  }
  return text;
}

// Timings of `runs` GETs of `target`; the rate is of the whole run.
struct Load {
  std::vector<double> times;
  double rate = 0;
};

Load load(int port, const std::string& target, int runs) {
  Load result;
  Clock::time_point began = Clock::now();
  for (int i = 0; i < runs; ++i) {
    Clock::time_point start = Clock::now();
    fz::test::HttpReply reply = fz::test::httpCall(port, "GET", target);
    if (reply.status != 200) {
      std::fprintf(stderr, "%s: %d\n", target.c_str(), reply.status);
      return result;
    }
    result.times.push_back(ms(Clock::now() - start));
  }
  result.rate = runs / std::chrono::duration<double>(Clock::now() - began).count();
  return result;
}

void printLoad(const char* name, const Load& ours, const Load& theirs) {
  std::printf("data_%s_p50_ms %.2f\ndata_%s_p99_ms %.2f\ndata_%s_per_s %.1f\n", name,
              quantile(ours.times, 0.5), name, quantile(ours.times, 0.99), name, ours.rate);
  if (theirs.rate > 0)
    std::printf("datasette_serve_%s_per_s %.1f\ndata_%s_share %.0f%% (goal: at least 80%%)\n", name,
                theirs.rate, name, 100 * ours.rate / theirs.rate);
}

long rssMiBOfChild(const char* name) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    size_t close = line.rfind(')');
    if (close == std::string::npos || line.find(name) == std::string::npos) continue;
    int parent = 0;
    std::sscanf(line.c_str() + close + 2, "%*c %d", &parent);
    if (parent != ::getpid()) continue;
    std::ifstream status(entry.path() / "status");
    for (std::string row; std::getline(status, row);)
      if (row.starts_with("VmRSS:")) return std::stol(row.substr(6)) / 1024;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // The tools are started boxed, through this program.
  if (std::optional<int> code = fz::runHiddenRole(argc, argv)) return *code;
  fz::test::TempDir dir;
  std::string pandoc = fz::findPandoc();
  std::shared_ptr<fz::SessionTools> tools = fz::toolsOfThisBuild();
  std::filesystem::create_directory(dir / "tmp");

  // The rewriter alone.
  {
    std::string markdown = markdownOf(32 << 20);
    Clock::time_point start = Clock::now();
    std::string text = fz::zarnOf(markdown, "write", nullptr);
    double seconds = ms(Clock::now() - start) / 1000;
    std::printf("zarn_mbps %.0f (goal: at least 300)\n", markdown.size() / seconds / 1e6);
  }
  if (!pandoc.empty()) {
    // 2 MB of Markdown, read against plain pandoc on the same file.
    std::string markdown = markdownOf(2'000'000);
    std::ofstream(dir / "big.md") << markdown;
    std::vector<double> plain, read;
    for (int i = 0; i < 5; ++i) {
      Clock::time_point start = Clock::now();
      fz::runCollected({pandoc, dir / "big.md", "-f", "markdown", "-t", "gfm-raw_html", "-s",
                        "--wrap=none", "-o", dir / "plain.md"},
                       120s);
      plain.push_back(ms(Clock::now() - start));
      start = Clock::now();
      fz::ReadResult result = fz::readDocument(120s, "big.md", markdown, "write",
                                               {tools->pandoc.get(), dir / "tmp", {}});
      read.push_back(ms(Clock::now() - start));
      if (!result.error.empty()) std::fprintf(stderr, "%s\n", result.error.c_str());
    }
    double p = quantile(plain, 0.5), r = quantile(read, 0.5);
    std::printf(
        "pandoc_2mb_plain_ms %.0f\npandoc_2mb_read_ms %.0f\npandoc_2mb_extra %.1f%% "
        "(goal: at most 5%%)\n",
        p, r, 100 * (r - p) / p);
  }

  fz::WebConfig config;
  config.key = kKey;
  config.httpPort = 0;
  config.guestFolder = "";
  config.documents.convert = fz::readingConverter(tools, dir / "tmp");
  config.documents.startData = fz::dataStarter(tools, dir / "tmp", nullptr);
  fz::WebStart started = fz::startWeb(std::move(config));
  if (!started.web) {
    std::fprintf(stderr, "%s\n", started.error.c_str());
    return 1;
  }
  fz::Web& web = *started.web;
  const std::string base = std::string("/") + kKey;
  if (!pandoc.empty()) {
    std::string small = markdownOf(10 * 1024);
    std::vector<double> times;
    for (int i = 0; i < 30; ++i) {
      Clock::time_point start = Clock::now();
      fz::test::HttpReply reply =
          fz::test::httpCall(web.port(), "POST", base + "/read?name=notes.md&app=write", small);
      if (reply.status != 200)
        std::fprintf(stderr, "read: %d %s\n", reply.status, reply.body.c_str());
      times.push_back(ms(Clock::now() - start));
    }
    std::printf("read_p50_ms %.1f (goal: at most 50)\n", quantile(times, 0.5));
    // pandoc's own start and run on the same text, the floor under the route's figure.
    std::ofstream(dir / "small.md") << small;
    std::vector<double> plain;
    for (int i = 0; i < 10; ++i) {
      Clock::time_point start = Clock::now();
      fz::runCollected({pandoc, dir / "small.md", "-f", "markdown", "-t", "gfm-raw_html", "-s",
                        "--wrap=none", "-o", dir / "small.out"},
                       60s);
      plain.push_back(ms(Clock::now() - start));
    }
    std::printf("read_plain_pandoc_p50_ms %.1f\n", quantile(plain, 0.5));
  }

  if (!tools->python->ok()) {
    std::printf("no Python home: no Datasette figures (scripts/setup.sh)\n");
    return 0;
  }
  // A database of 5,000 rows.
  std::string path = dir / "films.db";
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE films(id INTEGER PRIMARY KEY, title TEXT, year INT, note TEXT);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
               "INSERT INTO films SELECT i, 'Film ' || i, 1900 + i % 120, hex(randomblob(20)) "
               "FROM n;",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  fz::Document doc;
  doc.Token = "1700000000900";
  doc.Path = path;
  doc.Title = "Films";
  doc.Kind = "db";
  Clock::time_point start = Clock::now();
  web.documents().SetDocument(doc);
  const std::string data = base + "/data/" + doc.Token + "/";
  fz::test::HttpReply first = fz::test::httpCall(web.port(), "GET", data + "films.json");
  std::printf("datasette_start_s %.2f (goal: at most 0.6; to the first answer)\n",
              ms(Clock::now() - start) / 1000);
  if (first.status != 200) std::fprintf(stderr, "first: %d %s\n", first.status, first.body.c_str());

  // `datasette serve --immutable` on the same file, for comparison.
  int port = fz::freePort();
  fz::ProcessOptions quiet;
  quiet.output = fz::Redirect::discard;
  quiet.errors = fz::Redirect::discard;
  fz::Started serve =
      fz::Process::start({fz::pythonHome() + "/bin/python", "-m", "datasette", "serve",
                          "--immutable", path, "-p", std::to_string(port), "--setting",
                          "max_returned_rows", "1000", "--setting", "default_cache_ttl", "0"},
                         quiet);
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    std::this_thread::sleep_for(100ms);
    up = fz::test::httpCall(port, "GET", "/films.json").status == 200;
  }
  const int runs = 200;
  Load rowOurs = load(web.port(), data + "films/films/42", runs);
  Load rowTheirs = up ? load(port, "/films/films/42", runs) : Load{};
  printLoad("row_page", rowOurs, rowTheirs);
  Load jsonOurs = load(web.port(), data + "films/films.json?_size=1000&_shape=array", runs / 4);
  Load jsonTheirs = up ? load(port, "/films/films.json?_size=1000&_shape=array", runs / 4) : Load{};
  printLoad("1000_json_rows", jsonOurs, jsonTheirs);
  std::printf("python_rss_mib %ld (goal: at most 50)\n", rssMiBOfChild("python"));
  serve.process.reset();
  web.documents().ClearDocument();

  // The copy a site makes of a handed database: 512 MiB.
  {
    std::string big = dir / "big.db";
    std::filesystem::resize_file((std::ofstream(big), big), 512ull << 20);
    std::ofstream(big, std::ios::in | std::ios::out) << "SQLite format 3";
    fz::Document handed;
    handed.Token = "1700000000901";
    handed.Path = "big.db";
    std::string error;
    handed.file = fz::openRegularFile(big, error);
    start = Clock::now();
    auto folder = fz::DataFolder::make(dir / "tmp", handed, error);
    std::printf("copy_512mib_s %.2f (goal: at most 1)%s\n", ms(Clock::now() - start) / 1000,
                folder ? "" : (" failed: " + error).c_str());
  }
  web.stop();
  tools->close();
  return 0;
}
