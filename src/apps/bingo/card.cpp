/*
 * Holds Bingo's rules as free functions. They split text into words, filter subtitle words into a
 * pool, shuffle nouns into a pool, deal a card from a pool, and test a card's squares and lines
 * against the set of said words. Bingo stores what subtitlePool, nounPool and deal produce, and
 * calls marked and firstLine with its said_ set.
 */
#include "apps/bingo/card.h"

#include <algorithm>

#include "apps/nouns.h"
#include "apps/shuffle.h"
#include "apps/text.h"

namespace fz::apps::bingo {
namespace {

constexpr std::string_view kStopWords[] = {
    "about",   "after",  "again",  "also",   "always", "another", "around",  "back", "because",
    "been",    "before", "being",  "could",  "didn",   "does",    "doesn",   "done", "down",
    "even",    "ever",   "every",  "from",   "going",  "gonna",   "gotta",   "have", "here",
    "into",    "just",   "know",   "like",   "little", "look",    "make",    "many", "maybe",
    "more",    "most",   "much",   "must",   "need",   "never",   "nothing", "okay", "only",
    "other",   "over",   "please", "really", "right",  "said",    "should",  "some", "something",
    "still",   "sure",   "take",   "tell",   "than",   "thank",   "thanks",  "that", "their",
    "them",    "then",   "there",  "these",  "they",   "thing",   "think",   "this", "those",
    "through", "time",   "very",   "want",   "wanna",  "well",    "were",    "what", "when",
    "where",   "which",  "while",  "will",   "with",   "would",   "yeah",    "your", "yours",
    "youre",   "thats",  "dont",   "cant",   "wont",   "isnt",    "aren",    "come", "came",
    "good",    "mean",   "sorry",  "hello"};

// The 12 lines in checking order.
constexpr std::array<std::array<int, 5>, 12> kLines = {{
    {0, 1, 2, 3, 4},
    {0, 5, 10, 15, 20},
    {5, 6, 7, 8, 9},
    {1, 6, 11, 16, 21},
    {10, 11, 12, 13, 14},
    {2, 7, 12, 17, 22},
    {15, 16, 17, 18, 19},
    {3, 8, 13, 18, 23},
    {20, 21, 22, 23, 24},
    {4, 9, 14, 19, 24},
    {0, 6, 12, 18, 24},
    {4, 8, 12, 16, 20},
}};

// The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
bool isSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

// Runs of spaces are skipped, so "  a  b " yields "a" and "b", and empty or all-space text yields
// nothing.
void forEachWord(std::string_view text, const std::function<void(std::string_view)>& each) {
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isSpace(text[at]))
      ++at;
    size_t end = at;
    while (end < text.size() && !isSpace(text[end]))
      ++end;
    if (end > at) each(text.substr(at, end - at));
    at = end;
  }
}

bool isStopWord(std::string_view word) {
  // The set is built on the first call; its views point into kStopWords, which lives for the whole
  // program.
  static const std::unordered_set<std::string_view> all(std::begin(kStopWords),
                                                        std::end(kStopWords));
  return all.contains(word);
}

std::vector<std::string> subtitlePool(const std::vector<Line>& lines, double from,
                                      const WordTest& isWord) {
  std::vector<std::string> pool;
  std::unordered_set<std::string> seen, refused;  // so that each word is looked up once
  for (const Line& line : lines) {
    // The negated test also skips a line whose start is NaN, since every comparison with NaN is
    // false.
    if (!(line.Start >= from)) continue;
    forEachWord(line.Text, [&](std::string_view spoken) {
      std::string word = Normal(spoken);
      // The length limit counts the bytes of the normalized word and is checked before either set
      // is touched.
      if (word.size() < kShortestWord || seen.contains(word) || refused.contains(word)) return;
      if (isStopWord(word) || !isWord(word)) {
        refused.insert(std::move(word));
        return;
      }
      seen.insert(word);
      pool.push_back(std::move(word));
    });
  }
  return pool;
}

std::vector<std::string> nounPool(Pcg& rand) {
  std::vector<std::string> pool(nouns().begin(), nouns().end());
  Shuffle(pool, rand);
  // A noun list shorter than 50 is kept whole.
  pool.resize(std::min(pool.size(), kNounPool));
  return pool;
}

Card deal(const std::vector<std::string>& pool, Pcg& rand) {
  // The copy is shuffled, so each call draws its own card and the caller's pool keeps its order.
  std::vector<std::string> copy = pool;
  Shuffle(copy, rand);
  Card card;
  for (size_t i = 0; i < card.words.size() && i < copy.size(); ++i)
    card.words[i] = std::move(copy[i]);
  // The pool word that landed in the centre is dropped; marked counts that square as marked
  // anyway.
  card.words[kFree].clear();
  return card;
}

bool marked(const Card& card, int square, const Said& said) {
  if (square == kFree) return true;
  const std::string& word = card.words[square];
  // Empty squares are never marked. A 20-word pool leaves squares 20–24 empty, so only rows 0 to 3
  // can still win.
  return !word.empty() && said.contains(word);
}

// Lines are tried in kLines order; Bingo only checks whether the result is negative.
int firstLine(const Card& card, const Said& said) {
  for (size_t i = 0; i < kLines.size(); ++i) {
    if (std::all_of(kLines[i].begin(), kLines[i].end(),
                    [&](int square) { return marked(card, square, said); }))
      return int(i);
  }
  return -1;
}

}  // namespace fz::apps::bingo
