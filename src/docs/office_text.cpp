/*
 * Converts Markdown into the office viewer's text line by line. zarnOf first folds CRLF into LF
 * and sends a sheet to sheetOf. It then reads an optional front matter block for the title and
 * author. Every remaining line passes through rule, heading and image handling into Tidy, which
 * collapses runs of empty lines outside fenced code. Images become picture blocks through the
 * caller's resolver, or their alternative text when unresolved.
 */
#include "docs/office_text.h"

#include <algorithm>
#include <regex>
#include <vector>

#include "apps/text.h"
#include "util/utf8.h"

namespace fz {
namespace {

constexpr size_t kSheetColumns = 26;

// Splits on "\n" without copying; a final newline adds no empty line: "a\n\nb\n" gives "a", "",
// "b", and an empty text gives none.
std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (isBlank(text.front()) || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (isBlank(text.back()) || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Four or more "-", blanks after them allowed.
bool isRule(std::string_view line) {
  size_t dashes = 0;
  while (dashes < line.size() && line[dashes] == '-')
    ++dashes;
  if (dashes < 4) return false;
  for (size_t i = dashes; i < line.size(); ++i)
    if (!isBlank(line[i])) return false;
  return true;
}

// A level 1 or 2 heading.
bool isTopHeading(std::string_view line) {
  return line.starts_with("# ") || line.starts_with("## ");
}

// After optional blanks: "|" or ">", a bullet and a blank, or digits with "." or ")" and a
// blank.
bool beginsListQuoteOrRow(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i]))
    ++i;
  std::string_view rest = line.substr(i);
  if (rest.empty()) return false;
  if (rest[0] == '|' || rest[0] == '>') return true;
  if ((rest[0] == '-' || rest[0] == '*' || rest[0] == '+') && rest.size() > 1 && rest[1] == ' ')
    return true;
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
    ++digits;
  // Needs at least one digit, the mark and a blank: "12. x" counts, a bare "12." does not.
  return digits > 0 && digits + 1 < rest.size() && (rest[digits] == '.' || rest[digits] == ')') &&
         rest[digits + 1] == ' ';
}

// A Markdown image: the alternative text, then the target, bare or in angle brackets, and an
// optional quoted title.
const std::regex& imagePattern() {
  static const std::regex pattern(
      R"re(!\[([^\]]*)\]\(\s*(?:<([^>]*)>|([^)\s]+))(?:\s+"(?:[^"\\]|\\.)*")?\s*\))re");
  return pattern;
}

// Runs of spaces become one before the ends are trimmed; tabs inside the text are kept.
std::string collapseBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return std::string(trimmed(out));
}

struct Found {
  apps::Picture picture;
  std::string alt;
};

// The output, written line by line: one empty line for every run of them, outside fenced
// code; trimmed; one final newline.
class Tidy {
 public:
  explicit Tidy(size_t expected) { text_.reserve(expected + 64); }
  // A fence line flips inFence_ first. Inside a fence every empty line is kept. Outside one, an
  // empty line is dropped when nothing has been written yet or the last line written was empty.
  void emplace_back(std::string_view line = {}) {
    if (line.starts_with("```") || line.starts_with("~~~")) inFence_ = !inFence_;
    bool empty = line.empty();
    if (empty && (lastEmpty_ || text_.empty()) && !inFence_) return;
    text_ += line;
    text_ += '\n';
    lastEmpty_ = empty && !inFence_;
  }
  void push_back(std::string_view line) { emplace_back(line); }
  // Each line of a block.
  void block(std::string_view block) {
    for (std::string_view line : linesOf(block))
      emplace_back(line);
  }
  // Trimmed in place: the text is as long as the document, so it is not copied again.
  std::string finish() {
    std::string_view kept = trimmedSpace(text_);
    if (kept.size() != text_.size()) {
      size_t front = static_cast<size_t>(kept.data() - text_.data());
      // The tail is cut before the front, so the offset measured from kept still points at the
      // right bytes.
      text_.erase(front + kept.size());
      text_.erase(0, front);
    }
    text_ += '\n';
    return std::move(text_);
  }

 private:
  std::string text_;
  bool inFence_ = false;
  bool lastEmpty_ = false;
};

}  // namespace

// Takes the first line whose key is followed at once by ":", so "title" does not match "titles:".
// A value in matching single or double quotes loses them and every backslash before a double
// quote: title: "A \"B\"" gives A "B".
std::string headValue(std::string_view block, std::string_view key) {
  for (std::string_view line : linesOf(block)) {
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') continue;
    std::string value(trimmed(line.substr(key.size() + 1)));
    if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                              (value.front() == '\'' && value.back() == '\''))) {
      value = value.substr(1, value.size() - 2);
      std::string unescaped;
      for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '"') continue;
        unescaped += value[i];
      }
      value = std::move(unescaped);
    }
    return value;
  }
  return {};
}

// A backslash and the character after it are both kept, so "a\|b | c" gives the cells "a\|b" and
// "c". A row always ends with one more cell, even an empty one.
std::vector<std::string> splitCells(std::string_view row) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size()) {
      cell += row[i];
      cell += row[++i];
    } else if (row[i] == '|') {
      cells.emplace_back(trimmed(cell));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  cells.emplace_back(trimmed(cell));
  return cells;
}

std::string sheetOf(std::string_view markdown) {
  std::vector<std::vector<std::string>> rows;
  bool inTable = false;
  // Lines before the first table are skipped, and the first non-table line after it ends the scan,
  // so only the first table is read.
  for (std::string_view raw : linesOf(markdown)) {
    std::string_view line = trimmed(raw);
    if (!line.starts_with("|")) {
      if (inTable) break;
      continue;
    }
    inTable = true;
    line.remove_prefix(1);
    if (line.ends_with("|") && !line.ends_with("\\|")) line.remove_suffix(1);
    std::vector<std::string> cells = splitCells(line);
    if (cells.size() > kSheetColumns) cells.resize(kSheetColumns);
    rows.push_back(std::move(cells));
  }
  // The second row counts as the header rule when its cells, joined together, are only dashes with
  // optional colons: "---" and ":--:" join to "---:--:". That row is dropped and written anew
  // below.
  if (rows.size() >= 2) {
    std::string joined;
    for (const std::string& cell : rows[1])
      joined += cell;
    static const std::regex headerRule("(:?-+:?)+");
    if (std::regex_match(joined, headerRule)) rows.erase(rows.begin() + 1);
  }
  if (rows.empty()) return {};
  std::string out;
  // Example: rows "a","b" and "1","=2" give "a | b", then "--- | ---", then "1 | '=2".
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      const std::string& cell = rows[r][c];
      if (c > 0) out += " | ";
      // A data cell that a sheet would take for a formula or a quoted text stays as written.
      if (r > 0 && (cell.starts_with("=") || cell.starts_with("'"))) out += '\'';
      out += cell;
    }
    out += '\n';
    if (r == 0) {
      for (size_t c = 1; c < rows[0].size(); ++c)
        out += "--- | ";
      out += "---\n";
    }
  }
  return out;
}

std::string zarnOf(std::string_view markdown, std::string_view viewer,
                   const PictureResolver& resolve) {
  // Windows line ends become "\n"; only a text that has them is copied.
  std::string unixText;
  std::string_view text = markdown;
  if (text.find('\r') != std::string_view::npos) {
    unixText.assign(markdown);
    size_t kept = 0;
    for (size_t i = 0; i < unixText.size(); ++i) {
      if (unixText[i] == '\r' && i + 1 < unixText.size() && unixText[i + 1] == '\n') continue;
      unixText[kept++] = unixText[i];
    }
    unixText.resize(kept);
    text = unixText;
  }
  if (viewer == "sheet") return sheetOf(text);
  const bool deck = viewer == "deck";

  Tidy out(text.size());
  std::string_view body = text;
  bool slideBegun = false;  // a title or a heading was written: the next heading starts a slide
  // Front matter must open the text with a "---" line. Its block runs up to the next line that is
  // exactly "---", or to a final "---" without a newline.
  if (body.starts_with("---\n")) {
    size_t close = std::string_view::npos;
    for (size_t at = 4; at <= body.size();) {
      size_t end = body.find('\n', at);
      std::string_view line = body.substr(at, end == std::string_view::npos ? end : end - at);
      if (line == "---") {
        close = end;
        break;
      }
      if (end == std::string_view::npos) break;
      at = end + 1;
    }
    if (close != std::string_view::npos || body.ends_with("\n---")) {
      // close is at the newline after the closing "---", so close - 3 is where that line starts.
      // For "---\ntitle: A\n---\nbody" the block is "title: A\n" and the body "body".
      size_t blockEnd = close == std::string_view::npos ? body.size() - 3 : close - 3;
      std::string_view block = body.substr(4, blockEnd - 4);
      std::string title = headValue(block, "title");
      std::string author = headValue(block, "author");
      body = close == std::string_view::npos ? std::string_view() : body.substr(close + 1);
      // Title and author are written only when there is a title. slideBegun is then set, so the
      // next heading in a deck opens a new slide.
      if (!title.empty()) {
        out.push_back((deck ? "## " : "# ") + apps::EscapeLine(title) + " {.title}");
        out.emplace_back();
        if (!author.empty()) {
          out.push_back(deck ? apps::EscapeLine(author) : "*" + apps::EscapeLine(author) + "*");
          out.emplace_back();
        }
        slideBegun = true;
      }
    }
  }

  std::vector<std::string_view> lines = linesOf(body);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    // A rule line becomes a marked rule in text and is dropped from a deck, where "---" separates
    // slides.
    if (isRule(line)) {
      if (!deck) out.emplace_back("--- {.rule}");
      continue;
    }
    if (deck && isTopHeading(line)) {
      if (slideBegun) {
        out.emplace_back("---");
        out.emplace_back();
      }
      // All leading "#" marks go, so both levels become level 2: "# Intro" is written "## Intro".
      size_t marks = line.find_first_not_of('#');
      out.push_back("##" + std::string(line.substr(marks)));
      slideBegun = true;
      continue;
    }
    // Most lines hold no image: only those with "![" meet the pattern.
    if (line.find("![") == std::string_view::npos) {
      out.emplace_back(line);
      continue;
    }
    const std::string whole(line);
    auto begin = std::sregex_iterator(whole.begin(), whole.end(), imagePattern());
    if (begin == std::sregex_iterator()) {
      out.push_back(whole);
      continue;
    }
    // In a list item, quote or table row, no image is resolved; each one is replaced in place by
    // its alternative text.
    const bool inline_ = beginsListQuoteOrRow(line);
    std::string rest;
    std::vector<Found> found;
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      // Text between matches is copied. An image that resolves is held back to follow the line;
      // one that does not leaves its alternative text.
      rest.append(whole, last, static_cast<size_t>(m.position()) - last);
      last = static_cast<size_t>(m.position() + m.length());
      std::string alt = m[1].str();
      std::string target = m[2].matched ? m[2].str() : m[3].str();
      std::optional<apps::Picture> picture;
      if (!inline_ && resolve) picture = resolve(target);
      if (picture) {
        found.push_back({*picture, alt});
      } else {
        rest += alt;
      }
    }
    rest.append(whole, last);
    if (inline_) {
      out.push_back(rest);
      continue;
    }
    // Removing images can leave double blanks, or a line of nothing but blanks; such a line is not
    // written.
    rest = collapseBlanks(rest);
    if (!rest.empty()) out.push_back(rest);
    for (size_t p = 0; p < found.size(); ++p) {
      // An empty line separates each picture block from the text and from the block before it.
      if (p > 0 || !rest.empty()) out.emplace_back();
      out.block(apps::ImageFence(found[p].picture, found[p].alt));
    }
    // pandoc repeats a figure's alternative text as its caption under it: drop the repeat.
    if (!found.empty() && i + 2 < lines.size() && lines[i + 1].empty()) {
      std::string_view caption = trimmed(lines[i + 2]);
      for (const Found& f : found) {
        if (caption == f.alt) {
          out.emplace_back();
          i += 2;
          break;
        }
      }
    }
  }
  return out.finish();
}

}  // namespace fz
