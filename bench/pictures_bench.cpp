// The picture store, the picture routes, frame grabs and the drawing wall under load. Prints:
// put_10mib_ms, get_rps (200 KiB, in this process and through a boxed site, beside the party
// icon), get_keeper_ms p50, grab_ms p50/p99 of a 1080p film beside bare ffmpeg,
// line_fanout_ms p99 to 50 guests, erase_full_wall_us, snapshot_ms, prune_s for 5,000
// pictures and the store's overhead bytes per picture.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "apps/graffiti/snapshot.h"
#include "apps/registry.h"
#include "apps/wall.h"
#include "host/frame_grab.h"
#include "media/printed_run.h"
#include "site/process/hidden_roles.h"
#include "site/process/site_opening.h"
#include "site/process/site_records.h"
#include "site/sandbox.h"
#include "store/party.h"
#include "store/party_keeper.h"
#include "store/party_shelf.h"
#include "store/pictures.h"
#include "support/guest_socket.h"
#include "support/http_call.h"
#include "support/image_bytes.h"
#include "support/make_media.h"
#include "support/temp_dir.h"
#include "util/random.h"
#include "web/web.h"

namespace {

using Clock = std::chrono::steady_clock;
// The key that every request path and guest socket here is built on.
constexpr const char* kKey = "BenchPicturesKey_01234";

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the element at index floor(q·n) of a sorted copy, clamped to the last one. For example, 20
// samples give index 10 for q 0.5 and index 19, the largest, for q 0.99.
double quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

void putTenMebibytes() {
  // The second argument is 8 << 30 = 8 GiB, far more than the twelve pictures put here.
  fz::Pictures store(nullptr, int64_t{8} << 30);
  std::vector<double> times;
  for (int i = 0; i < 12; ++i) {
    // The random filler makes each picture different and brings the total to kMaxPictureBytes when
    // the header is 33 bytes long.
    std::string bytes =
        fz::test::pngHeader(1920, 1080) + fz::randomBytes(fz::kMaxPictureBytes - 33);
    auto t0 = Clock::now();
    auto put = store.put(bytes, "image/png");
    times.push_back(ms(Clock::now() - t0));
    // A failed put is reported, but its time stays in the median.
    if (!put.error.empty()) fmt::print("put failed: {}\n", put.error);
  }
  fmt::print("put_10mib_ms {:.2f} (median of {})\n", quantile(times, 0.5), times.size());
}

// Requests per second of GET `target` over 4 keep-alive connections for about 2 s.
double rps(uint16_t port, const std::string& target) {
  namespace http = boost::beast::http;
  std::atomic<int64_t> done{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  // Four threads each hold one keep-alive connection and send requests back to back. Only 200
  // answers are counted; any other status or an exception ends that thread.
  for (int c = 0; c < 4; ++c) {
    clients.emplace_back([&] {
      try {
        boost::asio::io_context io;
        boost::beast::tcp_stream stream(io);
        stream.connect({boost::asio::ip::make_address("127.0.0.1"), port});
        boost::beast::flat_buffer buffer;
        while (!stop) {
          http::request<http::empty_body> req(http::verb::get, target, 11);
          req.set(http::field::host, "127.0.0.1");
          http::write(stream, req);
          http::response_parser<http::string_body> parser;
          // Allows bodies of up to 64 MiB, above beast's default limit.
          parser.body_limit(64 << 20);
          http::read(stream, buffer, parser);
          if (parser.get().result_int() != 200) break;
          ++done;
        }
      } catch (const std::exception&) {
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  stop = true;
  for (auto& t : clients)
    t.join();
  // Divides by the nominal 2 s, while done also includes answers that finished as the threads
  // wound down after stop.
  return double(done) / 2.0;
}

std::string upload(uint16_t port, const std::string& bytes) {
  auto reply = fz::test::httpCall(port, "POST", std::string("/") + kKey + "/img", bytes);
  fz::Json picture = fz::Json::parse(reply.body, nullptr, false);
  // An unparsable reply gives an empty id; otherwise the first 6 characters of ref are dropped to
  // leave the id used in /img/ paths.
  return picture.is_object() ? picture.value("ref", "").substr(6) : "";
}

// The shelf and the picture keeper both wrap the given party. fanout passes a null party.
std::unique_ptr<fz::Web> inProcess(std::shared_ptr<fz::Party> party) {
  fz::WebConfig config;
  config.key = kKey;
  config.httpPort = 0;
  config.guestFolder = "";
  config.isActivityScript = fz::apps::isActivityScript;
  config.shelf = std::make_shared<fz::PartyShelf>(party);
  config.pictureKeeper = std::make_shared<fz::PartyKeeper>(party);
  return fz::startWeb(std::move(config)).web;
}

// Owns the listening socket and the site process. The destructor stops the process before closing
// the socket; listener -1 means no socket was opened.
struct Site {
  int listener = -1;
  std::shared_ptr<fz::SiteProc> proc;
  uint16_t port() const { return uint16_t(fz::listeningPort(listener)); }
  ~Site() {
    if (proc) proc->stop();
    if (listener >= 0) ::close(listener);
  }
};

std::unique_ptr<Site> inSite(std::shared_ptr<fz::Party> party, const std::string& folder) {
  auto site = std::make_unique<Site>();
  std::string error;
  site->listener = fz::listenForGuests(0, error);
  fz::SiteOpening opening;
  char self[4096] = {};
  // The site is started from this same program. readlink adds no terminator, so the buffer is
  // zeroed and one byte is kept free.
  if (ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1); n > 0)
    opening.program = self;
  opening.listener = site->listener;
  opening.tmp = folder;
  opening.key = kKey;
  opening.hooks.party = std::move(party);
  opening.hooks.isActivityKind = fz::apps::isActivityKind;
  opening.gone = [](std::shared_ptr<fz::SiteProc>, const std::string&) {};
  site->proc = fz::openSite(std::move(opening), error);
  // On failure proc stays null; routes checks it and skips the site figures.
  if (!site->proc) fmt::print("the site did not start: {}\n", error);
  return site;
}

void routes() {
  fz::test::TempDir dir;
  auto party = fz::openParty(dir / "party.sqlite", "").party;
  // 200 × 1024 − 33 random bytes after a 640×480 header, so each fetch moves about 200 KiB.
  std::string picture = fz::test::pngHeader(640, 480) + fz::randomBytes(200 * 1024 - 33);
  std::string icon = std::string("/") + kKey + "/assets/icon.png";
  {
    auto web = inProcess(party);
    std::string id = upload(web->port(), picture);
    fmt::print("get_rps in_process {:.0f} (200 KiB), icon {:.0f}\n",
               rps(web->port(), std::string("/") + kKey + "/img/" + id), rps(web->port(), icon));
    // The in-process service is stopped here, so it is no longer running while the site is
    // measured.
    web->stop();
  }
  // Without Landlock only the site figures are skipped; the in-process ones have already been
  // printed.
  if (!fz::sandboxing()) {
    fmt::print("get_rps site: skipped, no Landlock\n");
    return;
  }
  auto site = inSite(party, dir.path().string());
  if (!site->proc) return;
  std::string id = upload(site->port(), picture);
  fmt::print("get_rps site {:.0f} (200 KiB), icon {:.0f}\n",
             rps(site->port(), std::string("/") + kKey + "/img/" + id), rps(site->port(), icon));
  // A picture only the party file holds: every fetch asks the parent.
  std::string keptId = "00000000000000aa";
  // Written straight into the party the site was opened with; nothing was uploaded through the
  // site for this id.
  party->putPicture(keptId, "image/png", picture);
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) {
    auto t0 = Clock::now();
    auto reply =
        fz::test::httpCall(site->port(), "GET", std::string("/") + kKey + "/img/" + keptId);
    times.push_back(ms(Clock::now() - t0));
    if (reply.status != 200) fmt::print("keeper fetch: {}\n", reply.status);
  }
  fmt::print("get_keeper_ms p50 {:.2f} (site, 200 KiB from the party file)\n",
             quantile(times, 0.5));
}

void grabs() {
  fz::test::TempDir dir;
  std::string film = dir / "hd.mp4";
  // A 20 s 1080p film at 25 fps with a keyframe every 50 frames, that is every 2 s.
  if (!fz::test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=20", "-c:v",
                         "libx264", "-preset", "ultrafast", "-g", "50", film})) {
    fmt::print("grab_ms: no film\n");
    return;
  }
  std::vector<double> boxed, bare;
  for (int i = 0; i < 20; ++i) {
    // at runs 1 to 18 and then 1 and 2 for the last two passes, so every seek falls inside the 20
    // s film.
    double at = 1 + (i % 18);
    auto t0 = Clock::now();
    auto frame = fz::grabFrame(film, "HD", at);
    boxed.push_back(ms(Clock::now() - t0));
    if (!frame.error.empty()) fmt::print("grab: {}\n", frame.error);
    // The bare run uses frameGrabArgs for the same film and time, run directly under a 15 s limit,
    // so both figures cover the same frame.
    std::vector<std::string> argv = {"ffmpeg"};
    for (std::string& arg : fz::frameGrabArgs(film, at))
      argv.push_back(arg);
    t0 = Clock::now();
    fz::runPrinted(fz::Command{argv, std::chrono::seconds(15), {}});
    bare.push_back(ms(Clock::now() - t0));
  }
  fmt::print("grab_ms p50 {:.1f} p99 {:.1f}; bare ffmpeg p50 {:.1f} p99 {:.1f} (1080p)\n",
             quantile(boxed, 0.5), quantile(boxed, 0.99), quantile(bare, 0.5),
             quantile(bare, 0.99));
}

void fanout() {
  auto web = inProcess(nullptr);
  std::vector<std::unique_ptr<fz::test::GuestSocket>> guests;
  for (int i = 0; i < 50; ++i) {
    guests.push_back(std::make_unique<fz::test::GuestSocket>(web->port(), kKey));
    guests.back()->nextOf("hello");
  }
  // One guest opens the graffiti activity. Every guest then waits for its apps message, and id
  // keeps the value from the last guest read.
  guests[0]->send({{"type", "app_open"}, {"name", "graffiti"}});
  int64_t id = 0;
  for (auto& g : guests) {
    fz::Json opened = g->nextOf("apps");
    id = opened["app"].value("id", int64_t{0});
  }
  std::vector<double> times;
  for (int i = 0; i < 100; ++i) {
    auto t0 = Clock::now();
    guests[i % 50]->send({{"type", "app"},
                          {"id", id},
                          {"kind", "line"},
                          {"n", i + 1},
                          {"c", 1},
                          {"w", 1},
                          {"p", {{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.25}}}});
    // The clock stops only once every guest has seen a line message, or its next() has returned
    // null. Other messages are skipped, so each sample is set by the slowest guest.
    for (auto& g : guests) {
      for (;;) {
        fz::Json m = g->next();
        if (m.is_null() || (m.value("type", "") == "app" && m.value("kind", "") == "line")) break;
      }
    }
    times.push_back(ms(Clock::now() - t0));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the chat's pace per guest
  }
  fmt::print("line_fanout_ms p99 {:.2f} p50 {:.2f} (50 guests)\n", quantile(times, 0.99),
             quantile(times, 0.5));
  web->stop();
}

fz::apps::Wall fullWall() {
  fz::apps::Wall wall;
  // Adds 64-point lines while one more still fits, so the wall ends at most 63 points short of
  // kMaxPoints.
  for (int i = 0; wall.points() + 64 <= fz::apps::Wall::kMaxPoints; ++i) {
    fz::Json p = fz::Json::array();
    for (int k = 0; k < 64; ++k)
      p.push_back({(i % 100) / 100.0 + k * 0.0001, (i / 100) / 8.0 + k * 0.0005});
    wall.draw(1, fz::apps::Msg(fz::Json{{"n", i + 1}, {"c", i % 6}, {"w", i % 3}, {"p", p}}));
  }
  return wall;
}

void wallFigures() {
  std::vector<double> erase;
  // A new full wall is built for each pass, outside the timed span, because erase may change the
  // wall it runs on.
  for (int i = 0; i < 20; ++i) {
    fz::apps::Wall wall = fullWall();
    fz::apps::Msg eraser(fz::Json{{"p", {{0.995, 0.999}, {0.999, 0.995}}}});
    auto t0 = Clock::now();
    wall.erase(eraser);
    // Milliseconds × 1000 gives microseconds.
    erase.push_back(ms(Clock::now() - t0) * 1000);
  }
  fmt::print("erase_full_wall_us {:.0f} (50,000 points, median)\n", quantile(erase, 0.5));
  fz::apps::Wall wall = fullWall();
  fz::test::TempDir dir;
  std::string png = dir / "frame.png";
  fz::test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720", "-frames:v", "1", png});
  std::ifstream in(png, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fz::apps::Movie::Frame frame{bytes, {"", 1280, 720, 1, "HD"}, ""};
  std::vector<double> times;
  size_t size = 0;
  for (int i = 0; i < 20; ++i) {
    auto t0 = Clock::now();
    // size keeps the length of the last SVG for the printout; the frame bytes are read once,
    // outside the timing.
    size = fz::apps::snapshotSvg(wall.lines(), frame).size();
    times.push_back(ms(Clock::now() - t0));
  }
  fmt::print("snapshot_ms {:.1f} (full wall over a {} KiB frame, {} KiB of SVG)\n",
             quantile(times, 0.5), bytes.size() / 1024, size / 1024);
}

void prune() {
  fz::test::TempDir dir;
  auto party = fz::openParty(dir / "party.sqlite", "").party;
  // All 5,000 inserts run inside one transaction, so each picture does not get its own commit.
  party->exec("BEGIN");
  std::string reel = "[";
  for (int i = 0; i < 5000; ++i) {
    std::string id = fmt::format("{:016x}", i);
    party->putPicture(id, "image/png", fz::randomBytes(20 * 1024));
    // Every tenth picture, 500 of the 5,000, is named in the reel. For example, i = 10 gives the
    // entry {"ref":"asset:000000000000000a"}.
    if (i % 10 == 0) reel += fmt::format(R"({{"ref":"asset:{}"}},)", id);
  }
  // Replaces the final comma with the closing bracket of the array.
  reel.back() = ']';
  party->exec("COMMIT");
  party->Save("reel", reel);
  auto before = std::filesystem::file_size(dir / "party.sqlite");
  auto t0 = Clock::now();
  size_t gone = party->prunePictures();
  double seconds = ms(Clock::now() - t0) / 1000;
  fmt::print("prune_s {:.2f} ({} of 5,000 pictures removed, {} MiB to {} MiB)\n", seconds, gone,
             before >> 20, std::filesystem::file_size(dir / "party.sqlite") >> 20);
}

void overhead() {
  // The width is i % 60000 + 1, so with i below 60000 the width runs 1 to 20000 at height 1, and
  // every header differs.
  constexpr int kCount = 20000;
  std::vector<std::string> bytes;
  for (int i = 0; i < kCount; ++i)
    bytes.push_back(fz::test::gifHeader(uint32_t(i % 60000 + 1), uint32_t(i / 60000 + 1)) +
                    fz::randomBytes(64));
  size_t payload = 0;
  for (const auto& b : bytes)
    payload += b.size();
  auto store = std::make_unique<fz::Pictures>(nullptr);
  // uordblks is the number of bytes malloc has in use. Subtracting payload removes one copy's
  // worth of the pictures' bytes, and the rest divided by 20,000 is printed per picture.
  size_t before = mallinfo2().uordblks;
  for (const auto& b : bytes)
    store->put(b, "image/gif");
  size_t after = mallinfo2().uordblks;
  fmt::print("overhead_bytes_per_picture {:.0f}\n", double(after - before - payload) / kCount);
}

}  // namespace

int main(int argc, char** argv) {
  // When runHiddenRole yields a code, main returns it at once and runs none of the benchmarks.
  if (std::optional<int> code = fz::runHiddenRole(argc, argv)) return *code;
  putTenMebibytes();
  overhead();
  wallFigures();
  prune();
  routes();
  fanout();
  grabs();
  return 0;
}
