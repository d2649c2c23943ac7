// Prints what the social activities cost without sockets: every view of a 16-player Werewolf
// night and a 12-player Spies turn rebuilt for the players and 200 watchers, an idle tick of
// each activity, saving 500 Stickies items, and the Graffiti Reel's deck of 500 pages.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "apps/game_room.h"
#include "apps/poll/poll.h"
#include "apps/reel/reel.h"
#include "apps/reel/viewer.h"
#include "apps/room/avatars.h"
#include "apps/spies/spies.h"
#include "apps/stickies/stickies.h"
#include "apps/werewolf/werewolf.h"

namespace {
using namespace fz::apps;
using namespace fz::apps::test;

constexpr int kWatchers = 200;

// Processor time of this thread in microseconds: on a busy machine wall time would mostly
// measure who else ran.
double cpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

struct Spread {
  double p50, p99;
};
Spread time(int runs, const std::function<void()>& work) {
  std::vector<double> us;
  for (int i = 0; i < runs; ++i) {
    double start = cpuMicros();
    work();
    us.push_back(cpuMicros() - start);
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// Players 1..n, watchers after them; all connected, the players joined and started.
std::vector<Viewer> seat(GameRoom& room, Activity& game, int players) {
  std::vector<Viewer> all;
  for (int k = 1; k <= players + kWatchers; ++k)
    all.push_back(Viewer{k, "Guest" + std::to_string(k)});
  room.chat.setViewers(all);
  for (int k = 0; k < players; ++k)
    game.Message(room.room, all[size_t(k)], command("join"));
  game.Message(room.room, all[0], command("start"));
  return all;
}

// What a session does after a change: one view per view group, built for the group's first
// viewer and encoded once. Gives the bytes sent to all.
size_t sendViews(Activity& game, const std::vector<Viewer>& guests) {
  std::unordered_map<int64_t, std::string> built;
  size_t bytes = 0;
  for (const Viewer& v : guests) {
    auto [text, fresh] = built.try_emplace(game.ViewGroup(v));
    if (fresh) text->second = fz::encodeJson(game.View(v));
    bytes += text->second.size();
  }
  return bytes;
}

void viewFigures() {
  GameRoom wolfRoom(3);
  Werewolf wolves(wolfRoom.room);
  std::vector<Viewer> wolfGuests = seat(wolfRoom, wolves, 16);
  for (int k = 0; k < 16; ++k)
    wolves.Message(wolfRoom.room, wolfGuests[size_t(k)], command("kill", {{"i", (k + 1) % 16}}));
  size_t bytes = 0;
  // A tick drops the parts shared by all views, as any change does: each round rebuilds all.
  Spread w = time(200, [&] {
    wolves.Tick(wolfRoom.room, wolfRoom.clock.now());
    bytes = sendViews(wolves, wolfGuests);
  });
  std::printf(
      "werewolf, 16 players + %d watchers, every view built and encoded: p50 %.0f us, p99 %.0f us "
      "(goal < 2000 us; %zu bytes to all)\n",
      kWatchers, w.p50, w.p99, bytes);

  GameRoom spyRoom(3);
  Spies spies(spyRoom.room);
  std::vector<Viewer> spyGuests = seat(spyRoom, spies, 12);
  Spread s = time(200, [&] {
    spies.Tick(spyRoom.room, spyRoom.clock.now());
    bytes = sendViews(spies, spyGuests);
  });
  std::printf(
      "spies, 12 players + %d watchers, every view built and encoded:     p50 %.0f us, p99 %.0f us "
      "(goal < 2000 us; %zu bytes to all)\n",
      kWatchers, s.p50, s.p99, bytes);
}

void tickFigures() {
  GameRoom room(3, true);
  room.movie->now = fz::Playing{"0123456789abcdef", "Film", false};
  Werewolf wolves(room.room);
  seat(room, wolves, 16);
  Spies spies(room.room);
  seat(room, spies, 12);
  Poll poll(room.room);
  Stickies stickies(room.room);
  AvatarRoom avatars;
  room.room.reel = NewReel(nullptr);
  ReelViewer reel(room.room);
  TimePoint now = room.clock.now();
  const int runs = 200000;
  auto tick = [&](const char* name, Activity& game) {
    double start = cpuMicros();
    for (int i = 0; i < runs; ++i)
      game.Tick(room.room, now);
    std::printf("idle tick, %-9s %.3f us (goal < 1 us)\n", name, (cpuMicros() - start) / runs);
  };
  tick("werewolf:", wolves);
  tick("spies:", spies);
  tick("poll:", poll);
  tick("stickies:", stickies);
  tick("room:", avatars);
  tick("reel:", reel);
}

void stickiesFigures() {
  GameRoom room(3, true);
  Stickies stickies(room.room);
  Viewer ann{1, "Ann"};
  for (int item = 0; item < 500; ++item) {
    room.movie->now = fz::Playing{"item" + std::to_string(item), "A film with a long title", false};
    stickies.Tick(room.room, room.clock.now());
    for (int n = 0; n < 4; ++n)
      stickies.Message(room.room, ann,
                       command("add", {{"text", std::string(200, 'a' + n)},
                                       {"c", n},
                                       {"x", 0.5},
                                       {"y", 0.5},
                                       {"at", 61.5 * n}}));
  }
  size_t bytes = 0;
  Spread s = time(20, [&] { bytes = stickies.Save().dump().size(); });
  std::printf(
      "saving 500 stickies items (4 notes each), encoded: p50 %.1f ms, p99 %.1f ms (goal < 50 ms; "
      "%zu bytes)\n",
      s.p50 / 1000, s.p99 / 1000, bytes);
}

void deckFigures() {
  auto reel = NewReel(nullptr);
  for (int n = 0; n < 500; ++n) {
    char ref[40];
    std::snprintf(ref, sizeof ref, "asset:%016x", n);
    reel->Add(ReelPage{Picture{ref, 1280, 720, 60.0 * n, "A film, part " + std::to_string(n)},
                       "2026-03-07T21:05:00Z",
                       {"Ann", "Bob", "Cy"}});
  }
  size_t bytes = 0;
  Spread s = time(50, [&] { bytes = reel->Deck().size(); });
  std::printf("the reel's deck of 500 pages: p50 %.2f ms, p99 %.2f ms (goal < 5 ms; %zu bytes)\n",
              s.p50 / 1000, s.p99 / 1000, bytes);
}

}  // namespace

int main() {
  viewFigures();
  tickFigures();
  stickiesFigures();
  deckFigures();
}
