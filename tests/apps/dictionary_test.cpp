/*
 * Tests the word list behind IsWord and the Dictionary type that holds it. One shared Dictionary
 * is built on first use from an embedded gzip file of sorted, unique, lower-case words. The type
 * itself trims each line, drops empty ones, counts repeats once and then answers has() exactly,
 * with no trimming or case folding at lookup. IsWord ignores case while has() does not. Gzip input
 * that fails to unpack leaves an empty dictionary that refuses every word.
 */
#include "apps/dictionary.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/nouns.h"
#include "support/make_gzip.h"
#include "util/embedded.h"
#include "util/gzip.h"

namespace fz::apps {
namespace {

// First in the file, so that it is the first use in a run of the whole program too (ctest
// runs each test in a process of its own).
TEST(Dictionary, FirstUseLoadsOnceForCallersThatRace) {
  std::vector<const Dictionary*> seen(8);
  // char rather than bool, since vector<bool> packs bits and threads writing neighbouring elements
  // would race.
  std::vector<char> found(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] {
      found[i] = IsWord("zyzzyva");
      seen[i] = &dictionary();
    });
  for (auto& t : threads)
    t.join();
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(found[i]) << i;
    // Every thread sees the same object, so the list is built once even when first use races.
    EXPECT_EQ(seen[i], seen[0]) << i;
  }
}

TEST(Dictionary, HoldsTheScowlListsUpToSize80) {
  size_t n = dictionary().size();
  EXPECT_GT(n, 250000u);
  EXPECT_LT(n, 258000u);
}

struct WordCase {
  const char* word;
  bool in;
};

TEST(Dictionary, IsWordIgnoresCaseAndRefusesAbbreviations) {
  const WordCase cases[] = {
      {"zyzzyva", true},
      {"Zyzzyva", true},
      {"ZYZZYVA", true},
      {"ox", true},
      {"colour", true},
      {"color", true},
      {"cat", true},
      {"qu", false},
      {"cd", false},
      {"a", false},
      {"", false},
      {"cat ", false},
      {" cat", false},
      {"zz", false},
      {"cats!", false},
      {"café", false},
      {"dog\n", false},
      {"xyzzyplugh", false},
      {"ethylenediaminetetraacetates", true},
      {"ethylenediaminetetraacetatesx", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsWord(c.word), c.in) << '"' << c.word << '"';
}

TEST(Dictionary, KnowsEveryCommonNoun) {
  for (std::string_view noun : nouns())
    EXPECT_TRUE(IsWord(noun)) << noun;
}

TEST(Dictionary, EmbeddedListIsSortedUniqueLowerCaseWordsOf2To28Letters) {
  auto file = embeddedFile("apps/words.txt.gz");
  ASSERT_TRUE(file);
  // Unpacks with a cap of 64 << 20, which is 67,108,864 bytes.
  auto text = gunzip(*file, size_t(64) << 20);
  ASSERT_TRUE(text);
  ASSERT_FALSE(text->empty());
  // The loop below takes each word up to its newline, so the text must end in one.
  ASSERT_EQ(text->back(), '\n');
  std::string_view rest(*text), previous;
  size_t count = 0;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    ASSERT_GE(word.size(), 2u) << word;
    ASSERT_LE(word.size(), 28u) << word;
    ASSERT_EQ(word.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string_view::npos) << word;
    // A strict less-than in byte order catches both misordering and repeats.
    ASSERT_LT(previous, word) << "out of order or repeated";
    previous = word;
    ++count;
  }
  // Every line of the file is loaded; nothing is dropped.
  EXPECT_EQ(count, dictionary().size());
}

TEST(Dictionary, CarriesTheWordListsCopyrightNote) {
  std::string_view notice = dictionaryNotice();
  EXPECT_NE(notice.find("SCOWL"), std::string_view::npos);
  EXPECT_NE(notice.find("Kevin Atkinson"), std::string_view::npos);
}

TEST(Dictionary, TrimsLinesSkipsEmptyOnesAndCountsRepeatsOnce) {
  // cr, tabs and spaces are trimmed, blank lines skipped, the repeated cat counted once, and the
  // last line is read without a newline.
  Dictionary d(" cat\r\n\n\tdog \nbird\ncat\n  \nfish");
  EXPECT_EQ(d.size(), 4u);
  for (const char* word : {"cat", "dog", "bird", "fish"})
    EXPECT_TRUE(d.has(word)) << word;
  // Lookup is exact: prefixes, extensions, padding and case are all refused.
  for (const char* word : {"", " cat", "ca", "cats", "do", "dog ", "Cat", "fis", "fishy"})
    EXPECT_FALSE(d.has(word)) << '"' << word << '"';
}

TEST(Dictionary, FindsEveryWordOfALargeSet) {
  std::string lines;
  std::vector<std::string> words;
  for (int i = 0; i < 5000; ++i) {
    std::string w;
    // Writes i + 1 in base 26, least significant letter first. i = 0 gives "b", and i = 25 gives v
    // = 26, so "a" then "b", making "ab". The last letter is never 'a', so every word is distinct.
    for (int v = i + 1; v > 0; v /= 26)
      w += char('a' + v % 26);
    words.push_back(w);
    lines += w + "\n";
  }
  Dictionary d(lines);
  EXPECT_EQ(d.size(), words.size());
  for (const auto& w : words)
    ASSERT_TRUE(d.has(w)) << w;
  // Five thousand words reach only three letters, so no five-letter word exists.
  EXPECT_FALSE(d.has("zzzzz"));
}

TEST(Dictionary, AgreesWithASetOnUnsortedWordsThatArePrefixesOfEachOther) {
  // Short alphabets make many prefixes, repeats and words that share their first two bytes;
  // a few bytes below the line break and above 'z' test the byte order.
  const std::string alphabet = std::string("ab\x01\x7f", 4) + "\xc3\xa9";
  std::set<std::string> set;
  std::string lines;
  uint64_t x = 12345;
  auto next = [&] { return x = x * 6364136223846793005ull + 1442695040888963407ull; };
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    for (size_t n = 1 + (next() >> 60) % 5; n > 0; --n)
      w += alphabet[(next() >> 40) % alphabet.size()];
    set.insert(w);
    lines += w + "\n";
  }
  Dictionary d(lines);
  EXPECT_EQ(d.size(), set.size());
  for (int i = 0; i < 5000; ++i) {
    std::string q;
    // Query lengths of 0 to 6 include the empty string and words longer than any stored one.
    for (size_t n = (next() >> 60) % 7; n > 0; --n)
      q += alphabet[(next() >> 40) % alphabet.size()];
    // About one query in four gets a trailing newline, which no stored word can hold.
    if ((next() >> 62) == 0) q += '\n';
    ASSERT_EQ(d.has(q), set.contains(q)) << testing::PrintToString(q);
  }
}

TEST(Dictionary, FromGzipReadsTheListOrStaysEmpty) {
  Dictionary good = Dictionary::fromGzip(test::makeGzip("cat\ndog\n"));
  EXPECT_EQ(good.size(), 2u);
  EXPECT_TRUE(good.has("dog"));

  std::string cut = test::makeGzip("cat\ndog\n");
  // A halved gzip, plain text and an empty string each fail to unpack.
  cut.resize(cut.size() / 2);
  for (const std::string& bad : {std::string("cat\ndog\n"), cut, std::string()}) {
    Dictionary empty = Dictionary::fromGzip(bad);
    EXPECT_EQ(empty.size(), 0u);
    for (const char* word : {"cat", "dog", "", "a"})
      EXPECT_FALSE(empty.has(word)) << word;
  }
}

TEST(Dictionary, EmptyDictionaryRefusesEveryWord) {
  Dictionary empty;
  EXPECT_FALSE(empty.has("cat"));
  EXPECT_FALSE(empty.has(""));
  // Lines of blanks and newlines alone hold no words, so even the empty string is refused.
  EXPECT_FALSE(Dictionary("\n \n\t\n").has(""));
}

}  // namespace
}  // namespace fz::apps
