// Prints what the games' dictionary costs: its first load, the memory it holds and lookups
// per second, beside a plain std::unordered_set<std::string> loaded from the same words.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "apps/dictionary.h"
#include "util/embedded.h"
#include "util/gzip.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady-clock duration to milliseconds as a double, for the wall-clock load times.
double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Processor time of this thread in milliseconds: steadier than wall time on a busy machine.
double cpuMillis() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Seconds × 1e3 plus nanoseconds / 1e6; this clock counts only this thread's processor time.
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Bytes the allocator has handed out, the large blocks it maps on its own included.
size_t allocated() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The resident set of the process, in bytes.
size_t resident() {
  // The first field of statm is the total size in pages and the second the resident pages; only
  // the second is kept and multiplied by the page size.
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, rss = 0;
  statm >> pages >> rss;
  return rss * size_t(sysconf(_SC_PAGESIZE));
}

double mib(size_t bytes) {
  // 1 << 20 is 1,048,576 bytes.
  return double(bytes) / (1 << 20);
}

// Splits on '\n' and drops empty pieces, so blank lines and a trailing newline add no word; a last
// line with no newline is still kept.
std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) words.emplace_back(text, at, end - at);
    at = end + 1;
  }
  return words;
}

// Every word, and each with its last letter moved on (mostly not a word), in a fixed
// scrambled order.
std::vector<std::string> queriesFrom(const std::vector<std::string>& words) {
  std::vector<std::string> queries;
  for (const auto& w : words) {
    queries.push_back(w);
    std::string miss = w;
    // Moves the last letter seven places through a to z: 'c' becomes 'j' and 'z' wraps to 'g'.
    miss.back() = char('a' + (miss.back() - 'a' + 7) % 26);
    queries.push_back(miss);
  }
  for (size_t i = queries.size(); i > 1; --i)
    std::swap(queries[i - 1], queries[i * 7919 % i]);
  return queries;
}

template <class Has>
double lookupsPerSecond(const std::vector<std::string>& queries, Has has, size_t& found) {
  // Every query is looked up 5 times; found is divided by the passes to give the hits of one pass,
  // and the rate counts all queries × 5 over the elapsed wall time.
  const int passes = 5;
  found = 0;
  auto t0 = Clock::now();
  for (int p = 0; p < passes; ++p)
    for (const auto& q : queries)
      found += has(q);
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  found /= passes;
  return double(queries.size()) * passes / seconds;
}

void row(const char* name, double loadMs, size_t heap, size_t rss, double perSecond, size_t words,
         size_t found) {
  std::printf("%-30s %9.1f ms %9.2f MiB %9.2f MiB %8.1f M/s %8zu %8zu\n", name, loadMs, mib(heap),
              mib(rss), perSecond / 1e6, words, found);
}

}  // namespace

int main() {
  // The gzipped word list is compiled into the program; without it no figure can be made.
  auto file = fz::embeddedFile("apps/words.txt.gz");
  if (!file) {
    std::fprintf(stderr, "the dictionary is not embedded\n");
    return 1;
  }
  std::printf("%-30s %12s %13s %13s %12s %8s %8s\n", "dictionary", "first load", "heap", "resident",
              "lookups", "words", "found");

  // These baselines bracket the first call of dictionary() in this process, so the heap and
  // resident deltas are what that load kept.
  size_t heap0 = allocated(), rss0 = resident();
  double cpu0 = cpuMillis();
  auto t0 = Clock::now();
  const fz::apps::Dictionary& dictionary = fz::apps::dictionary();
  double loadMs = millis(Clock::now() - t0);
  double loadCpu = cpuMillis() - cpu0;
  size_t heap = allocated() - heap0, rss = resident() - rss0;

  // The same text is decompressed again, with a 64 MiB limit (64 << 20 bytes), to build the
  // queries.
  std::vector<std::string> words = wordsOf(*fz::gunzip(*file, size_t(64) << 20));
  std::vector<std::string> queries = queriesFrom(words);
  size_t found = 0;
  double perSecond = lookupsPerSecond(
      queries, [&](const std::string& q) { return dictionary.has(q); }, found);
  row("sorted offsets + start index", loadMs, heap, rss, perSecond, dictionary.size(), found);
  std::printf("%-30s %9.1f ms processor time %9.2f MiB text, offsets, index\n", "", loadCpu,
              mib(dictionary.memoryBytes()));

  // The plain set, loaded the same way: decompress, split, insert.
  std::vector<double> loads, unzips;
  // Five rounds; after sorting, index 2 is the median. Gunzip alone is timed apart from a whole
  // fromGzip load.
  for (int i = 0; i < 5; ++i) {
    double c = cpuMillis();
    auto plain = fz::gunzip(*file, size_t(64) << 20);
    unzips.push_back(cpuMillis() - c);
    c = cpuMillis();
    fz::apps::Dictionary again = fz::apps::Dictionary::fromGzip(*file);
    loads.push_back(cpuMillis() - c);
  }
  std::sort(loads.begin(), loads.end());
  std::sort(unzips.begin(), unzips.end());
  std::printf("%-30s %9.1f ms processor time of a load (median of 5), %.1f ms of it gunzip\n", "",
              loads[2], unzips[2]);

  // The baselines are taken again so the set's figures exclude the dictionary and query vectors
  // already held.
  heap0 = allocated();
  rss0 = resident();
  cpu0 = cpuMillis();
  t0 = Clock::now();
  std::unordered_set<std::string> set;
  {
    // The text lives only in this inner block, so its buffer is freed before the heap and resident
    // deltas are taken.
    auto text = fz::gunzip(*file, size_t(64) << 20);
    // Reserving room for 173,000 elements up front means a list of no more words is inserted
    // without rehashing.
    set.reserve(173000);
    size_t at = 0;
    while (at < text->size()) {
      size_t end = text->find('\n', at);
      if (end > at) set.emplace(*text, at, end - at);
      at = end + 1;
    }
  }
  loadMs = millis(Clock::now() - t0);
  loadCpu = cpuMillis() - cpu0;
  heap = allocated() - heap0;
  rss = resident() - rss0;
  perSecond = lookupsPerSecond(
      queries, [&](const std::string& q) { return set.count(q) != 0; }, found);
  row("std::unordered_set<string>", loadMs, heap, rss, perSecond, set.size(), found);
  std::printf("%-30s %9.1f ms processor time\n", "", loadCpu);
  // The targets are printed beside the figures, not checked.
  std::printf("goals: first load < 25 ms, memory < 8 MiB\n");
  return 0;
}
