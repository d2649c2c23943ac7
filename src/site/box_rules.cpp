/*
 * Turns BoxRules into line-based text and back, so the rules can travel as one argument to the
 * runner. encodeRules writes a header and then one "word value" line per entry, percent-escaping
 * paths and dropping ports out of range. parseRules checks the header and passes each later line
 * to applyLine, and the first rejected line fails the whole text. Escaping control characters
 * keeps a newline inside a path from splitting one rule into two lines.
 */
#include "site/box_rules.h"

#include <charconv>

#include <fmt/format.h>

namespace fz {
namespace {

constexpr std::string_view kHeader = "fizzmoot-box 1";
constexpr int kMaxPort = 65535;

// '%' itself is escaped so decoding is unambiguous. For example, "/a\nb" is written as "/a%0Ab".
bool needsEscape(unsigned char c) {
  return c == '%' || c < 0x20 || c == 0x7f;
}

std::string escapePath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    if (needsEscape(c))
      out += fmt::format("%{:02X}", c);
    else
      out += ch;
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Rejects a raw control character, a '%' without two hex digits after it, and a result that is
// empty, not absolute, or holds a NUL that would cut a C path short. Lowercase hex is accepted,
// although encoding writes uppercase.
std::optional<std::string> unescapePath(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      if (needsEscape(static_cast<unsigned char>(text[i]))) return std::nullopt;
      out += text[i];
      continue;
    }
    // Both digits must exist: "%41" passes when it is the last three characters (i + 2 is the last
    // index), while a trailing "%4" fails.
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hexDigit(text[i + 1]);
    int low = hexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (out.empty() || out[0] != '/' || out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

std::optional<int> parsePort(std::string_view text) {
  // More than five characters can't be a port. "-1" parses as a number, and the range check below
  // rejects it.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (port < 1 || port > kMaxPort) return std::nullopt;
  return port;
}

bool validPort(int port) {
  return port >= 1 && port <= kMaxPort;
}

// Applies one "word value" line; false when it is not a rule.
bool applyLine(std::string_view word, std::string_view value, BoxRules& rules) {
  auto addPath = [&](std::vector<std::string>& list) {
    std::optional<std::string> path = unescapePath(value);
    if (!path) return false;
    list.push_back(std::move(*path));
    return true;
  };
  auto addPort = [&](std::vector<int>& list) {
    std::optional<int> port = parsePort(value);
    if (!port) return false;
    list.push_back(*port);
    return true;
  };
  if (word == "program") return addPath(rules.programs);
  if (word == "read") return addPath(rules.readable);
  if (word == "write") return addPath(rules.writable);
  if (word == "connect") return addPort(rules.connectPorts);
  // Checked before the numeric bind rule, so "any" is never parsed as a port.
  if (word == "bind" && value == "any") {
    rules.bindAnyPort = true;
    return true;
  }
  if (word == "bind") return addPort(rules.bindPorts);
  // Only "udp no" is a rule; any other udp value falls through and fails the parse.
  if (word == "udp" && value == "no") {
    rules.udp = false;
    return true;
  }
  if (word == "data" || word == "file") {
    uint64_t bytes = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), bytes);
    // Zero is rejected because encodeRules never writes a zero limit, since 0 means no limit.
    if (ec != std::errc() || end != value.data() + value.size() || bytes == 0) return false;
    (word == "data" ? rules.dataLimit : rules.fileLimit) = bytes;
    return true;
  }
  return false;
}

}  // namespace

// The order of lines is fixed here, but parseRules accepts any order. Invalid ports are dropped
// rather than written, so the text always parses back. Listed bind ports are still written when
// bindAnyPort is set.
std::string encodeRules(const BoxRules& rules) {
  std::string text(kHeader);
  auto line = [&](std::string_view word, std::string_view value) {
    text += '\n';
    text += word;
    text += ' ';
    text += value;
  };
  for (const std::string& path : rules.programs)
    line("program", escapePath(path));
  for (const std::string& path : rules.readable)
    line("read", escapePath(path));
  for (const std::string& path : rules.writable)
    line("write", escapePath(path));
  for (int port : rules.connectPorts)
    if (validPort(port)) line("connect", std::to_string(port));
  for (int port : rules.bindPorts)
    if (validPort(port)) line("bind", std::to_string(port));
  if (rules.bindAnyPort) line("bind", "any");
  if (!rules.udp) line("udp", "no");
  if (rules.dataLimit > 0) line("data", std::to_string(rules.dataLimit));
  if (rules.fileLimit > 0) line("file", std::to_string(rules.fileLimit));
  return text;
}

ParsedRules parseRules(std::string_view text) {
  size_t end = text.find('\n');
  // With no newline at all, the whole text must equal the header, and that header alone gives
  // default rules.
  if (text.substr(0, end) != kHeader) return {std::nullopt, "not box rules"};
  BoxRules rules;
  while (end != std::string_view::npos) {
    size_t start = end + 1;
    end = text.find('\n', start);
    // A trailing newline leaves an empty last line with no space, so "fizzmoot-box 1\n" fails.
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    // The value starts after the first space and may hold more spaces, because spaces in paths are
    // not escaped.
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos ||
        !applyLine(line.substr(0, blank), line.substr(blank + 1), rules))
      return {std::nullopt, fmt::format("bad box rule: {}", line)};
  }
  return {std::move(rules), {}};
}

}  // namespace fz
