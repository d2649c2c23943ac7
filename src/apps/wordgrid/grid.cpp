#include "apps/wordgrid/grid.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "apps/shuffle.h"

namespace fz::apps::wordgrid {
namespace {

constexpr int kDieFaces = 6;

bool startsWithVowel(std::string_view face) {
  return !face.empty() && std::string_view("aeiou").find(face[0]) != std::string_view::npos;
}

// A word a face can stand for needs at least as many faces as it has of each letter; checked
// first so that a word the grid's letters cannot spell costs no search.
bool lettersSuffice(const Grid& grid, std::string_view word) {
  std::array<int, 26> have{}, need{};
  for (const std::string& face : grid)
    for (char c : face)
      if (c >= 'a' && c <= 'z') ++have[c - 'a'];
  for (char c : word) {
    if (c < 'a' || c > 'z') return false;
    if (++need[c - 'a'] > have[c - 'a']) return false;
  }
  return true;
}

class Tracer {
 public:
  Tracer(const Grid& grid, std::string_view word) : grid_(grid), word_(word) {}

  std::vector<int> run() {
    for (int at = 0; at < kFaces; ++at)
      if (step(at, 0)) return path_;
    return {};
  }

 private:
  // Whether the rest of the word from `done` can start on `at` and be finished from there.
  // The dice used so far fix how much of the word is read, so a die reached again with the
  // same dice used fails again: such states are remembered and not searched twice (the first
  // path found stays the same).
  bool step(int at, size_t done) {
    if (used_ & (1u << at)) return false;
    const std::string& face = grid_[at];
    if (face.empty() || word_.substr(done, face.size()) != face) return false;
    uint32_t state = (used_ << 4) | uint32_t(at);
    if (failed_.contains(state)) return false;
    used_ |= 1u << at;
    path_.push_back(at);
    done += face.size();
    if (done == word_.size()) return true;
    int row = at / kSide, col = at % kSide;
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        int r = row + dr, c = col + dc;
        if ((dr == 0 && dc == 0) || r < 0 || r >= kSide || c < 0 || c >= kSide) continue;
        if (step(r * kSide + c, done)) return true;
      }
    }
    used_ &= ~(1u << at);
    path_.pop_back();
    failed_.insert(state);
    return false;
  }

  const Grid& grid_;
  std::string_view word_;
  uint32_t used_ = 0;  // a bit per die on the path
  std::vector<int> path_;
  std::unordered_set<uint32_t> failed_;
};

}  // namespace

const std::array<std::string_view, kFaces>& dice() {
  static const std::array<std::string_view, kFaces> all = {
      "AAEEGN", "ABBJOO", "ACHOPS", "AFFKPS", "AOOTTW", "CIMOTU", "DEILRX", "DELRVY",
      "DISTTY", "EEGHNW", "EEINSU", "EHRTVW", "EIOSST", "ELRTTY", "HIMNQU", "HLNNRZ"};
  return all;
}

Grid roll(Pcg& rand) {
  std::array<std::string_view, kFaces> order = dice();
  Shuffle(order, rand);
  Grid grid;
  for (int i = 0; i < kFaces; ++i) {
    char face = char(order[i][rand.below(kDieFaces)] - 'A' + 'a');
    grid[i] = face == 'q' ? "qu" : std::string(1, face);
  }
  return grid;
}

int vowels(const Grid& grid) {
  return int(std::count_if(grid.begin(), grid.end(),
                           [](const std::string& face) { return startsWithVowel(face); }));
}

Grid deal(Pcg& rand) {
  Grid grid = roll(rand);
  for (int deals = 1; deals < kMostDeals && vowels(grid) < kFewestVowels; ++deals)
    grid = roll(rand);
  return grid;
}

std::vector<int> trace(const Grid& grid, std::string_view word) {
  if (word.empty() || !lettersSuffice(grid, word)) return {};
  return Tracer(grid, word).run();
}

int64_t points(std::string_view word) {
  size_t n = word.size();
  if (n <= 4) return 1;
  if (n == 5) return 2;
  if (n == 6) return 3;
  if (n == 7) return 5;
  return 11;
}

std::vector<Result> score(const std::vector<Finder>& finders) {
  std::map<std::string, int> finds;
  for (const Finder& finder : finders)
    for (const std::string& word : finder.words)
      ++finds[word];
  std::vector<Result> results;
  for (const Finder& finder : finders) {
    Result result{finder.id, finder.name, 0, {}};
    for (const std::string& word : finder.words) {
      bool unique = finds[word] == 1;
      if (unique) result.score += points(word);
      result.words.push_back({word, unique});
    }
    results.push_back(std::move(result));
  }
  std::stable_sort(results.begin(), results.end(),
                   [](const Result& a, const Result& b) { return a.score > b.score; });
  return results;
}

}  // namespace fz::apps::wordgrid
