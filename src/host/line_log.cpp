/*
 * Buffers a child's output and logs each complete line, trimmed and prefixed, when it is not
 * empty. Bytes after the last newline wait for the next write, so "a\nb" logs "a" and keeps "b".
 */
#include "host/line_log.h"

#include <cctype>

namespace fz {

void LineLog::write(std::string_view bytes) {
  buf_.append(bytes);
  size_t start = 0;
  for (size_t nl; (nl = buf_.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string_view line(buf_.data() + start, nl - start);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
      line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
      line.remove_suffix(1);
    if (!line.empty() && log_) log_(prefix_ + std::string(line));
  }
  buf_.erase(0, start);
}

}  // namespace fz
