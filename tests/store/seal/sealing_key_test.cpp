// Keys of passcodes: the same as Debian's argon2 program gives with our settings, one pinned
// key that guards the salt (every sealed file depends on it), and whole passcodes only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/seal/sealing_key.h"

namespace fz::seal {
namespace {

std::string hexOf(const SealingKey& key) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : key.bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string derived(std::string_view passcode) {
  DerivedKey got = sealingKey(passcode);
  EXPECT_EQ(got.error, "");
  return got.key ? hexOf(*got.key) : "";
}

// The argon2 program reads the passcode from its input; the test writes it to a file first so
// that any byte goes through unchanged.
std::string theirs(const std::string& passcode) {
  char path[] = "/tmp/fz-passcode-XXXXXX";
  int fd = ::mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, passcode.data(), passcode.size()), ssize_t(passcode.size()));
  ::close(fd);
  std::string command = std::string("argon2 '") + std::string(kSealingSalt) +
                        "' -id -t 3 -k 65536 -p 4 -l 32 -r < " + path;
  FILE* out = ::popen(command.c_str(), "r");
  char line[128] = {};
  std::string text = out && std::fgets(line, sizeof line, out) ? line : "";
  if (out) ::pclose(out);
  ::unlink(path);
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

TEST(SealingKey, IsArgon2idWithOurSettings) {
  for (std::string passcode :
       {"hunter2", "p\xc3\xa4sswort \xe2\x9c\x93", "quotes ' and \"", "&vfs=unix", "%00", " "}) {
    EXPECT_EQ(derived(passcode), theirs(passcode)) << passcode;
  }
}

// Sealed files made today must open with the same passcode in every later build.
TEST(SealingKey, OnePinnedKeyGuardsTheSalt) {
  EXPECT_EQ(derived("hunter2"), "1929b3944da294b2ab1d253fd56829d3aa780397f6d001c02fb83b4db0f825b3");
}

TEST(SealingKey, TakesTheWholePasscodeAndRefusesAZeroByte) {
  std::string longOne(10000, 'x');
  EXPECT_NE(derived(longOne), derived(longOne.substr(0, 9999)));
  DerivedKey zero = sealingKey(std::string("pass\0word", 9));
  EXPECT_FALSE(zero.key);
  EXPECT_EQ(zero.error, "a passcode can't hold a zero byte");
}

}  // namespace
}  // namespace fz::seal
