// The English dictionary the word games check guesses and plays against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fz::apps {

// A fixed set of words kept compact: one text with each word followed by a line break, the
// words' offsets in sorted order, and an index from a word's first two bytes to its run of
// offsets, so that a lookup is a binary search over a few hundred words. About 3.9 MiB for
// 254,000 words, built in one pass over a sorted list.
class Dictionary {
 public:
  // The empty dictionary, which refuses every word.
  Dictionary() = default;

  // Words one per line, in any order; blanks around a word are trimmed, empty lines skipped
  // and repeats kept once.
  explicit Dictionary(std::string lines);

  // The words of a gzip-compressed list; empty when the data does not decompress.
  static Dictionary fromGzip(std::string_view compressed);

  // Whether the word is in the set, exactly as written (the set holds lower-case words).
  bool has(std::string_view word) const;

  size_t size() const { return offsets_.size(); }

  // The bytes held by the text, the offsets and the index.
  size_t memoryBytes() const {
    return text_.capacity() + (offsets_.capacity() + index_.capacity()) * sizeof(uint32_t);
  }

 private:
  std::string_view wordAt(uint32_t offset) const;
  size_t startAt(uint32_t offset) const;
  // The stored word at the offset against a word, in byte order: below, at or above 0.
  int compareAt(uint32_t offset,
                std::string_view word) const;  // the first two bytes of the word at the offset
  void sortOffsets();
  void buildIndex();

  std::string text_;
  std::vector<uint32_t> offsets_;  // where each word starts in text_, in the words' order
  std::vector<uint32_t> index_;    // first offsets_ position of each two-byte start, and end
};

// The program's dictionary: the embedded list, loaded on first use. Callers that arrive
// while the first one loads it wait for it. When the list is missing or does not
// decompress, it is empty.
const Dictionary& dictionary();

// `IsWord`: whether the word, in lower case, is in the program's dictionary.
bool IsWord(std::string_view word);

// The copyright note of the word lists the dictionary is made from.
std::string_view dictionaryNotice();

}  // namespace fz::apps
