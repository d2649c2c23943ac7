// Measures the activities without sockets (run through bench/apps.sh): votes per second
// through one poll with 200 viewers, the processor time of 8 idle sessions, and how often a
// busy poll writes to the party file.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "apps/app_host.h"
#include "apps/lane.h"
#include "apps/registry.h"
#include "apps/session.h"
#include "store/party.h"
#include "store/party_shelf.h"

namespace fz::apps {
namespace {

using Steady = std::chrono::steady_clock;
constexpr int kViewers = 200;

std::vector<Viewer> viewers() {
  std::vector<Viewer> list;
  for (int i = 1; i <= kViewers; ++i)
    list.push_back(Viewer{i, "Guest " + std::to_string(i)});
  return list;
}

// Encodes each message once, as the chat does before queueing it.
std::atomic<uint64_t> encodedBytes{0};
void encode(const Json& message) {
  encodedBytes += message.dump().size();
}

Json vote(int64_t id, int i) {
  return Json{{"type", "app"}, {"id", id}, {"kind", "vote"}, {"i", i}};
}
Json ask(int64_t id) {
  return Json{{"type", "app"},
              {"id", id},
              {"kind", "ask"},
              {"question", "Which one?"},
              {"options", {"this", "that", "the other"}}};
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Every vote answered at once with 200 fresh views, as when votes come one by one.
void votesOneByOne() {
  Env env;
  auto session = Start(
      *findKind("poll"), 1, "Bench", env, [](int64_t, const Json& m) { encode(m); }, viewers);
  Viewer asker{1, "Guest 1"};
  session->Message(asker, Msg(ask(1)));
  const int votes = 2000;
  auto started = Steady::now();
  for (int n = 0; n < votes; ++n)
    session->Message(Viewer{1 + n % kViewers, "G"}, Msg(vote(1, n % 3)));
  double seconds = std::chrono::duration<double>(Steady::now() - started).count();
  std::printf("votes/s, each sending 200 views:         %.0f\n", votes / seconds);
  session->Stop();
}

// Votes as the activity host passes them on: copied into a command and queued on the
// session's lane, whose views wait for the last vote in the queue. The sender waits when the
// queue is full rather than lose votes.
void votesThroughALane() {
  Env env;
  auto session = Start(
      *findKind("poll"), 1, "Bench", env, [](int64_t, const Json& m) { encode(m); }, viewers);
  Viewer asker{1, "Guest 1"};
  session->Message(asker, Msg(ask(1)));
  Lane lane(AppHost::kQueuedPerSession, Session::kTickEvery, [session] { session->Tick(); });
  const int votes = 100000;
  auto started = Steady::now();
  for (int n = 0; n < votes; ++n) {
    Json message = vote(1, n % 3);
    Viewer voter{1 + n % kViewers, "G"};
    for (;;) {
      bool queued = lane.post([session, voter, msg = Msg(message), &lane] {
        session->Message(voter, msg, lane.pending() > 0);
      });
      if (queued) break;
      std::this_thread::yield();
    }
  }
  lane.finish();
  lane.join();
  double seconds = std::chrono::duration<double>(Steady::now() - started).count();
  std::printf("votes/s through one session's lane:      %.0f   (goal > 5,000; 200 viewers)\n",
              votes / seconds);
  session->Stop();
}

void idleSessions() {
  ChatWires wires;
  wires.sendAll = encode;
  wires.sendTo = [](int64_t, const Json& m) { encode(m); };
  wires.say = [](const std::string&) {};
  wires.viewers = viewers;
  AppHost host(wires, Env{});
  for (int i = 0; i < AppHost::kMaxOpen; ++i)
    host.Open("poll", Viewer{1, "Guest 1"});
  while (host.sessions().size() < AppHost::kMaxOpen)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double cpu = cpuSeconds();
  auto started = Steady::now();
  std::this_thread::sleep_for(std::chrono::seconds(10));
  double used = cpuSeconds() - cpu;
  double wall = std::chrono::duration<double>(Steady::now() - started).count();
  std::printf("processor time of 8 idle sessions:       %.3f%% of a core   (goal < 0.5%%)\n",
              100 * used / wall);
}

// A shelf that counts the party file's writes.
class CountingShelf : public Shelf {
 public:
  explicit CountingShelf(std::shared_ptr<Shelf> inner) : inner_(std::move(inner)) {}
  std::optional<std::string> Load(const std::string& name) override { return inner_->Load(name); }
  std::string Save(const std::string& name, const std::string& bytes) override {
    ++writes;
    return inner_->Save(name, bytes);
  }
  std::atomic<int> writes{0};

 private:
  std::shared_ptr<Shelf> inner_;
};

// A minute of 100 votes a second with the clock's ticks, on a simulated clock, against a real
// party file.
void partyWrites() {
  std::string folder = (std::filesystem::temp_directory_path() / "fz-bench-apps-XXXXXX").string();
  if (!mkdtemp(folder.data())) return;
  auto party = openParty(folder + "/party.sqlite", "").party;
  auto shelf = std::make_shared<CountingShelf>(std::make_shared<PartyShelf>(party));
  auto now = Steady::now();
  Env env{nullptr, shelf, nullptr, nullptr, [&now] { return now; }};
  auto session = Start(
      *findKind("poll"), 1, "Bench", env, [](int64_t, const Json&) {}, viewers);
  Viewer asker{1, "Guest 1"};
  int n = 0;
  for (int ms = 0; ms < 60000; ms += 10) {
    now += std::chrono::milliseconds(10);
    if (ms % 55000 == 0) {  // a new question when the last one has closed
      session->Message(asker, Msg(Json{{"kind", "close"}}));
      session->Message(asker, Msg(ask(1)));
    }
    session->Message(Viewer{1 + n % kViewers, "G"}, Msg(vote(1, n % 3)));
    ++n;
    if (ms % 250 == 0) session->Tick();
  }
  session->Stop();
  std::printf("party writes in a minute of 100 votes/s:  %d   (goal <= 31)\n",
              shelf->writes.load());
  party.reset();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace fz::apps

int main() {
  fz::apps::votesOneByOne();
  fz::apps::votesThroughALane();
  fz::apps::partyWrites();
  fz::apps::idleSessions();
  return 0;
}
