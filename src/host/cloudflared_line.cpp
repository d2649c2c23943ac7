#include "host/cloudflared_line.h"

namespace fz {

namespace {

constexpr std::string_view kScheme = "https://";
constexpr size_t kMaxLabel = 63;

bool labelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool nameChar(char c) {
  return labelChar(c) || (c >= 'A' && c <= 'Z') || c == '_';
}

// The address starting at `at` (just after "https://"), or empty.
std::string tunnelAt(std::string_view line, size_t at, std::string_view domain) {
  size_t end = at;
  // The scan stops one character past the longest allowed label, which is enough for the length
  // check below.
  while (end < line.size() && end - at <= kMaxLabel && labelChar(line[end]))
    ++end;
  std::string_view label = line.substr(at, end - at);
  if (label.empty() || label.size() > kMaxLabel || label == "api") return "";
  if (end >= line.size() || line[end] != '.') return "";
  if (line.compare(end + 1, domain.size(), domain) != 0) return "";
  size_t after = end + 1 + domain.size();
  // The domain must end there: not a longer name that merely begins with it.
  if (after < line.size()) {
    char next = line[after];
    if (nameChar(next)) return "";
    if (next == '.' && after + 1 < line.size() && nameChar(line[after + 1])) return "";
  }
  return std::string(line.substr(at - kScheme.size(), after - (at - kScheme.size())));
}

}  // namespace

CloudflaredLine readCloudflaredLine(std::string_view line, std::string_view domain) {
  CloudflaredLine out;
  // With an empty domain, no address is looked for.
  if (!domain.empty()) {
    for (size_t at = line.find(kScheme); at != std::string_view::npos;
         at = line.find(kScheme, at + 1)) {
      out.url = tunnelAt(line, at + kScheme.size(), domain);
      if (!out.url.empty()) break;
    }
  }
  out.registered = line.find("Registered tunnel connection") != std::string_view::npos;
  // " ERR " is five characters long, so only the text after the marker is logged. Any other line
  // containing "failed" is logged whole.
  if (size_t err = line.find(" ERR "); err != std::string_view::npos)
    out.log = "cloudflared: " + std::string(line.substr(err + 5));
  else if (line.find("failed") != std::string_view::npos)
    out.log = "cloudflared: " + std::string(line);
  return out;
}

}  // namespace fz
