// What a box lets its program do, and the one-word text that carries it to the runner
// (the hidden "--box" argument of our own executable).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fz {

struct BoxRules {
  std::vector<std::string> programs;  // may be run and read: the program (and its interpreter)
  std::vector<std::string> readable;  // files and folders that may be read
  std::vector<std::string> writable;  // files and folders that may be read and written
  std::vector<int> connectPorts;      // TCP ports that may be connected to
  std::vector<int> bindPorts;         // TCP ports that may be bound
  bool bindAnyPort = false;           // every TCP port may be bound
  bool udp = true;                    // UDP (and raw) internet sockets may be made
  // Resource limits (see limited_run.h); 0 for none. A program with limits ends with the
  // thread that started it.
  uint64_t dataLimit = 0;
  uint64_t fileLimit = 0;

  bool operator==(const BoxRules&) const = default;
};

// One line per rule, in a single word: "fizzmoot-box 1", then "program /usr/bin/ffmpeg",
// "read /path", "write /path", "connect 8554", "bind 8765", "bind any", "udp no",
// "data 2147483648", "file 268435456". Percent
// signs and control characters in paths are written as %XX.
std::string encodeRules(const BoxRules& rules);

struct ParsedRules {
  std::optional<BoxRules> rules;
  std::string error;  // "bad box rule: frobnicate /x" when rules is empty
};

// The rules back from their text. Paths must be absolute, ports 1 to 65535; anything
// else fails the whole text, so that a box never runs with fewer rules than it was given.
ParsedRules parseRules(std::string_view text);

}  // namespace fz
