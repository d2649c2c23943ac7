// Prints what the word games cost without sockets: a Tiles play checked and scored, a Word
// Grid trace on the worst grid the dice allow, a Bingo deal from a two-hour film's subtitles,
// an idle tick of each game, and the memory a session of each holds beyond the dictionary.
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/anagram/anagram.h"
#include "apps/bingo/bingo.h"
#include "apps/blanks/blanks.h"
#include "apps/dictionary.h"
#include "apps/game_room.h"
#include "apps/nouns.h"
#include "apps/tiles/rules.h"
#include "apps/tiles/tiles.h"
#include "apps/wordgrid/grid.h"
#include "apps/wordgrid/wordgrid.h"

namespace {
using namespace fz::apps;

// Processor time of this thread in microseconds: on a busy machine wall time would mostly
// measure who else ran.
double cpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Percentiles of `runs` timings of `work`, in microseconds of processor time.
struct Spread {
  double p50, p99, max;
};
Spread time(int runs, const std::function<void()>& work) {
  std::vector<double> us;
  us.reserve(size_t(runs));
  for (int i = 0; i < runs; ++i) {
    double start = cpuMicros();
    work();
    us.push_back(cpuMicros() - start);
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 99 / 100], us.back()};
}

size_t allocated() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

tiles::Board midGame() {
  tiles::Board board{};
  auto put = [&](int r, int c, std::string_view word, bool down) {
    for (size_t i = 0; i < word.size(); ++i)
      board[r + (down ? int(i) : 0)][c + (down ? 0 : int(i))] = word[i];
  };
  put(7, 4, "PLANETS", false);
  put(5, 10, "MOSQUITO", true);
  put(5, 6, "BEACON", true);
  put(12, 2, "GARDEN", false);
  return board;
}

void tilesFigures() {
  tiles::Board board = midGame();
  // O and X beside the C of BEACON and under the N and E of PLANETS: COX, NO and EX.
  std::vector<tiles::Placed> play = {{8, 7, 'O'}, {8, 8, 'X'}};
  tiles::Verdict verdict;
  Spread s = time(20000, [&] { verdict = tiles::judge(board, "OXAEIRT", play, IsWord); });
  std::printf("tiles check and score: p50 %.2f us, p99 %.2f us, max %.1f us (%s%zu words)\n", s.p50,
              s.p99, s.max, verdict.why.empty() ? "" : (verdict.why + ", ").c_str(),
              verdict.words.size());
}

void gridFigures() {
  // Eight dice can show E; packed into the top two rows with the Z far away, a word of eight
  // E's and a Z walks every path through them before it fails.
  wordgrid::Grid worst = {"e", "e", "e", "e", "e", "e", "e",  "e",
                          "o", "s", "a", "s", "o", "t", "qu", "z"};
  const char* words[] = {"eeeeeeeez", "eeeeeeeet", "eeeeeees", "eeeeeeeeqz", "eeeeeeee"};
  double worstP99 = 0, worstMax = 0;
  const char* hardest = "";
  for (const char* word : words) {
    Spread s = time(2000, [&] { (void)wordgrid::trace(worst, word); });
    if (s.p99 > worstP99) worstP99 = s.p99, worstMax = s.max, hardest = word;
  }
  std::printf("word grid trace, worst grid: p99 %.2f us, max %.1f us (\"%s\"; processor time)\n",
              worstP99, worstMax, hardest);
}

// A two-hour film: a line every 4.8 s, eight words each, drawn from the nouns and from the
// words films say most.
std::vector<Line> twoHours() {
  const char* chatter[] = {"that",   "what",    "there", "really", "never", "know",
                           "come",   "the",     "you",   "and",    "it's",  "okay",
                           "listen", "captain", "money", "night"};
  const auto& names = nouns();
  std::vector<Line> lines;
  fz::apps::Pcg rand(9, 7);
  for (double at = 0; at < 7200; at += 4.8) {
    std::string text;
    for (int w = 0; w < 8; ++w) {
      text += rand.below(3) == 0 ? std::string(names[rand.below(uint32_t(names.size()))])
                                 : chatter[rand.below(16)];
      text += w == 3 ? ", " : " ";
    }
    lines.push_back({at, at + 4, text + "!"});
  }
  return lines;
}

void bingoFigures() {
  using namespace fz::apps::test;
  std::vector<Line> lines = twoHours();
  std::vector<double> ms;
  bool fromFilm = false;
  for (int i = 0; i < 21; ++i) {
    GameRoom room(uint64_t(i + 1), true);
    room.movie->lines = lines;
    room.movie->position = 0;
    room.chat.setViewers({{1, "Ann"}, {2, "Bo"}, {3, "Cy"}, {4, ""}});
    double start = cpuMicros();
    Bingo game(room.room);
    ms.push_back((cpuMicros() - start) / 1000);
    fromFilm = game.View({1, "Ann"})["movie"] == true;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("bingo deal from %zu subtitle lines (%s game): median %.2f ms, worst of 21 %.2f ms\n",
              lines.size(), fromFilm ? "subtitle" : "noun", ms[ms.size() / 2], ms.back());
}

// A game with four guests who have acted, made on its own room.
struct Made {
  std::string name;
  std::function<std::unique_ptr<Activity>(Room&)> make;
  std::function<void(Activity&, Room&)> act;
  bool withFilm = false;
};

void perGameFigures() {
  using namespace fz::apps::test;
  const std::vector<fz::Viewer> guests = {{1, "Ann"}, {2, "Bo"}, {3, "Cy"}, {4, "Di"}};
  std::vector<Line> film = twoHours();
  std::vector<Made> games = {
      {"anagram", newAnagram,
       [&](Activity& a, Room& r) {
         for (const auto& g : guests)
           a.Message(r, g, command("guess", {{"guess", "lemon"}}));
       }},
      {"wordgrid", newWordGrid,
       [&](Activity& a, Room& r) {
         for (const auto& g : guests)
           for (const char* w : {"tea", "eat", "set", "ten", "toe", "one"})
             a.Message(r, g, command("word", {{"word", w}}));
       }},
      {"blanks", newBlanks,
       [&](Activity& a, Room& r) {
         for (const auto& g : guests)
           a.Message(r, g, command("answer", {{"text", std::string(80, 'x')}}));
       }},
      {"bingo (nouns)", newBingo, [](Activity&, Room&) {}},
      {"bingo (two-hour film)", newBingo, [](Activity&, Room&) {}, true},
      {"tiles", newTiles,
       [&](Activity& a, Room& r) {
         for (const auto& g : guests)
           a.Message(r, g, command("join"));
         a.Message(r, guests[0], command("start"));
       }},
  };
  for (const Made& made : games) {
    GameRoom room(3, made.withFilm);
    if (made.withFilm) {
      room.movie->lines = film;
      room.movie->position = 0;
    }
    room.chat.setViewers(guests);
    size_t before = allocated();
    auto game = made.make(room.room);
    made.act(*game, room.room);
    for (const auto& g : guests)
      game->Joined(room.room, g);
    room.chat.clear();  // the recorded events are the test chat's, not the game's
    size_t held = allocated() - before;
    room.room.takeChanged();
    const int ticks = 200000;
    double start = cpuMicros();
    for (int i = 0; i < ticks; ++i)
      game->Tick(room.room, room.clock.now());
    double us = (cpuMicros() - start) / ticks;
    std::printf("%-22s memory %6.1f KiB, idle tick %.3f us%s\n", made.name.c_str(),
                double(held) / 1024, us, room.room.takeChanged() ? " (changed!)" : "");
  }
}

}  // namespace

int main() {
  (void)IsWord("warm");  // the dictionary is loaded once per process; not part of the figures
  tilesFigures();
  gridFigures();
  bingoFigures();
  perGameFigures();
}
