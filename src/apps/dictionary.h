// The English dictionary the word games check guesses and plays against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fz::apps {

// A fixed set of words in one contiguous text (each word followed by a line break) with an
// open-addressing hash table of the words' offsets: about 4.5 MiB for 254,000 words.
class Dictionary {
 public:
  // The empty dictionary, which refuses every word.
  Dictionary() = default;

  // Words one per line; blanks around a word are trimmed and empty lines skipped.
  explicit Dictionary(std::string lines);

  // The words of a gzip-compressed list; empty when the data does not decompress.
  static Dictionary fromGzip(std::string_view compressed);

  // Whether the word is in the set, exactly as written (the set holds lower-case words).
  bool has(std::string_view word) const;

  size_t size() const { return count_; }

  // The bytes held by the text and the table.
  size_t memoryBytes() const { return text_.capacity() + slots_.capacity() * sizeof(uint32_t); }

 private:
  void insert(uint32_t offset, std::string_view word);
  bool wordAt(size_t offset, std::string_view word) const;

  std::string text_;
  std::vector<uint32_t> slots_;  // offset + 1 of a word in text_, 0 for an empty slot
  size_t count_ = 0;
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
