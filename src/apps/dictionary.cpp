#include "apps/dictionary.h"

#include <algorithm>
#include <cstring>

#include "util/embedded.h"
#include "util/gzip.h"

namespace fz::apps {
namespace {

constexpr std::string_view kWordsFile = "apps/words.txt.gz";
constexpr std::string_view kNoticeFile = "apps/words.copyright";
constexpr size_t kPlainLimit = size_t(64) << 20;  // the list is about 2.6 MB
constexpr size_t kLongestWord = 28;
constexpr size_t kStarts = 1 << 16;  // two-byte starts of a word

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// A word's first two bytes as one number (a missing second byte counts as 0), which grows
// with the words' byte order.
size_t startOf(std::string_view word) {
  size_t first = word.empty() ? 0 : uint8_t(word[0]);
  size_t second = word.size() < 2 ? 0 : uint8_t(word[1]);
  return first << 8 | second;
}

// The line at `read` without the blanks around it, as [from, to), and where the next line
// starts.
struct Line {
  size_t from, to, next;
};

Line lineAt(const std::string& text, size_t read) {
  size_t end = text.find('\n', read);
  if (end == std::string::npos) end = text.size();
  size_t from = read, to = end;
  while (from < to && isBlank(text[from]))
    ++from;
  while (to > from && isBlank(text[to - 1]))
    --to;
  return {from, to, end + 1};
}

}  // namespace

Dictionary::Dictionary(std::string lines) : text_(std::move(lines)) {
  if (text_.size() >= UINT32_MAX) text_.clear();
  if (text_.empty()) return;
  if (text_.back() != '\n') text_ += '\n';
  // One pass: each trimmed word moves down to the end of the words before it, with a line
  // break after it; a list that is already sorted and without repeats needs nothing more.
  offsets_.reserve(size_t(std::count(text_.begin(), text_.end(), '\n')));
  size_t write = 0;
  bool ordered = true;
  std::string_view previous;
  for (size_t read = 0; read < text_.size();) {
    Line line = lineAt(text_, read);
    read = line.next;
    size_t n = line.to - line.from;
    if (n == 0) continue;
    if (write != line.from) std::memmove(text_.data() + write, text_.data() + line.from, n);
    text_[write + n] = '\n';
    std::string_view word(text_.data() + write, n);
    if (ordered && !offsets_.empty() && !(previous < word)) ordered = false;
    previous = word;
    offsets_.push_back(uint32_t(write));
    write += n + 1;
  }
  text_.resize(write);
  text_.shrink_to_fit();
  if (!ordered) sortOffsets();
  offsets_.shrink_to_fit();
  buildIndex();
}

std::string_view Dictionary::wordAt(uint32_t offset) const {
  const char* begin = text_.data() + offset;
  const char* end = static_cast<const char*>(std::memchr(begin, '\n', text_.size() - offset));
  return std::string_view(begin, size_t(end - begin));
}

void Dictionary::sortOffsets() {
  auto less = [&](uint32_t a, uint32_t b) { return wordAt(a) < wordAt(b); };
  auto same = [&](uint32_t a, uint32_t b) { return wordAt(a) == wordAt(b); };
  std::sort(offsets_.begin(), offsets_.end(), less);
  offsets_.erase(std::unique(offsets_.begin(), offsets_.end(), same), offsets_.end());
}

size_t Dictionary::startAt(uint32_t offset) const {
  // Every word is followed by a line break and holds none, so a second byte that is one
  // belongs to the next line: the word has a single byte.
  size_t second = text_[offset + 1] == '\n' ? 0 : uint8_t(text_[offset + 1]);
  return size_t(uint8_t(text_[offset])) << 8 | second;
}

void Dictionary::buildIndex() {
  if (offsets_.empty()) return;
  index_.assign(kStarts + 1, uint32_t(offsets_.size()));
  size_t filled = 0;  // index_ below this is set
  for (size_t i = 0; i < offsets_.size(); ++i) {
    size_t start = startAt(offsets_[i]);
    while (filled <= start)
      index_[filled++] = uint32_t(i);
  }
}

int Dictionary::compareAt(uint32_t offset, std::string_view word) const {
  // The stored word ends at its line break; the text ends with one, so the scan stays inside.
  const auto* stored = reinterpret_cast<const unsigned char*>(text_.data() + offset);
  for (size_t i = 0; i < word.size(); ++i) {
    unsigned char a = stored[i], b = uint8_t(word[i]);
    if (a == '\n') return -1;  // the stored word is shorter: it comes first
    if (a != b) return a < b ? -1 : 1;
  }
  return stored[word.size()] == '\n' ? 0 : 1;
}

bool Dictionary::has(std::string_view word) const {
  if (offsets_.empty() || word.empty()) return false;
  size_t start = startOf(word);
  auto first = offsets_.begin() + index_[start], last = offsets_.begin() + index_[start + 1];
  auto at = std::lower_bound(first, last, word, [&](uint32_t offset, std::string_view w) {
    return compareAt(offset, w) < 0;
  });
  return at != last && compareAt(*at, word) == 0;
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
