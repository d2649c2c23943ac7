// Files of the build tree and of a test's folders, for tests that start a host.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace fz::test {

// A path inside the build tree (FIZZMOOT_BUILD, else "build"), such as "/bin/fizzmoot".
inline std::string built(const std::string& relative) {
  const char* build = std::getenv("FIZZMOOT_BUILD");
  return std::string(build ? build : "build") + relative;
}

inline std::string mediaServer() {
  return built("/lib/fizzmoot/bin/fizzmoot-media");
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace fz::test
