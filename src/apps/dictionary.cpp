#include "apps/dictionary.h"

#include <bit>
#include <cstring>

#include "util/embedded.h"
#include "util/gzip.h"

namespace fz::apps {
namespace {

constexpr std::string_view kWordsFile = "apps/words.txt.gz";
constexpr std::string_view kNoticeFile = "apps/words.copyright";
constexpr size_t kPlainLimit = size_t(64) << 20;  // the list is about 2.6 MB
constexpr size_t kLongestWord = 28;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// FNV-1a, 64 bits.
uint64_t hashOf(std::string_view word) {
  uint64_t h = 14695981039346656037ull;
  for (char c : word) {
    h ^= uint8_t(c);
    h *= 1099511628211ull;
  }
  return h;
}

// Rewrites the lines in place as trimmed, non-empty words each followed by '\n'; gives the
// number of words.
size_t compact(std::string& text) {
  size_t write = 0, count = 0;
  size_t read = 0;
  while (read < text.size()) {
    size_t end = text.find('\n', read);
    if (end == std::string::npos) end = text.size();
    size_t from = read, to = end;
    while (from < to && isBlank(text[from]))
      ++from;
    while (to > from && isBlank(text[to - 1]))
      --to;
    if (to > from) {
      std::memmove(text.data() + write, text.data() + from, to - from);
      write += to - from;
      text[write++] = '\n';
      ++count;
    }
    read = end + 1;
  }
  text.resize(write);
  return count;
}

}  // namespace

Dictionary::Dictionary(std::string lines) : text_(std::move(lines)) {
  if (text_.size() >= UINT32_MAX) {
    text_.clear();
    return;
  }
  size_t words = compact(text_);
  text_.shrink_to_fit();
  if (words == 0) return;
  slots_.assign(std::bit_ceil(words * 2), 0);
  for (size_t at = 0; at < text_.size();) {
    size_t end = text_.find('\n', at);
    insert(uint32_t(at), std::string_view(text_).substr(at, end - at));
    at = end + 1;
  }
}

void Dictionary::insert(uint32_t offset, std::string_view word) {
  size_t mask = slots_.size() - 1;
  for (size_t i = hashOf(word) & mask;; i = (i + 1) & mask) {
    uint32_t slot = slots_[i];
    if (slot == 0) {
      slots_[i] = offset + 1;
      ++count_;
      return;
    }
    if (wordAt(slot - 1, word)) return;  // a repeated word
  }
}

bool Dictionary::wordAt(size_t at, std::string_view word) const {
  return at + word.size() < text_.size() && text_[at + word.size()] == '\n' &&
         text_.compare(at, word.size(), word) == 0;
}

bool Dictionary::has(std::string_view word) const {
  if (slots_.empty() || word.empty()) return false;
  size_t mask = slots_.size() - 1;
  for (size_t i = hashOf(word) & mask;; i = (i + 1) & mask) {
    uint32_t slot = slots_[i];
    if (slot == 0) return false;
    if (wordAt(slot - 1, word)) return true;
  }
}

Dictionary Dictionary::fromGzip(std::string_view compressed) {
  auto plain = gunzip(compressed, kPlainLimit);
  if (!plain) return Dictionary();
  return Dictionary(std::move(*plain));
}

const Dictionary& dictionary() {
  static const Dictionary loaded = [] {
    auto file = embeddedFile(kWordsFile);
    return file ? Dictionary::fromGzip(*file) : Dictionary();
  }();
  return loaded;
}

bool IsWord(std::string_view word) {
  if (word.empty() || word.size() > kLongestWord) return false;
  char lower[kLongestWord];
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    lower[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  }
  return dictionary().has(std::string_view(lower, word.size()));
}

std::string_view dictionaryNotice() {
  return embeddedFile(kNoticeFile).value_or(std::string_view());
}

}  // namespace fz::apps
