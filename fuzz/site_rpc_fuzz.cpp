// The application's side of its site process under hostile bytes: the stream of frames a
// compromised site could send, read as the application reads it. The first byte picks the
// reader: the Mac calls served to the site, or the answers to a call made to it.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "site/process/mac_calls.h"
#include "site/process/rpc.h"
#include "site/process/rpc_frame.h"
#include "store/party.h"

namespace {

// A party file of its own, made once and removed at exit, so that Save, Load and pictures
// reach the store.
struct FuzzParty {
  std::string folder = std::filesystem::temp_directory_path() / "fz-site-rpc-fuzz-XXXXXX";
  std::shared_ptr<fz::Party> party;
  FuzzParty() {
    if (::mkdtemp(folder.data())) party = fz::openParty(folder + "/party.fizzmoot", "").party;
  }
  ~FuzzParty() {
    party.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

std::shared_ptr<fz::Party> fuzzParty() {
  static FuzzParty made;
  return made.party;
}

// Writes the bytes into one end of a socket pair and closes it for writing, while the other
// end is read by `read`; whatever comes back is drained so that the reader never blocks.
template <typename Read>
void feed(std::span<const uint8_t> bytes, Read read) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
  std::thread writer([&] {
    size_t sent = 0;
    while (sent < bytes.size()) {
      ssize_t n = ::send(pair[0], bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(pair[0], SHUT_WR);
    char sink[4096];
    while (::recv(pair[0], sink, sizeof sink, 0) > 0) {
    }
  });
  read(pair[1]);
  writer.join();
  ::close(pair[0]);
}

void fuzzMacCalls(std::span<const uint8_t> bytes) {
  fz::MacHooks hooks;
  hooks.log = [](const std::string&) {};
  hooks.docAt = [](const std::string&) {};
  hooks.docPages = [](int64_t) {};
  hooks.turned = [](int64_t) {};
  hooks.paced = [] {};
  hooks.arrived = [](const std::string&) {};
  hooks.party = fuzzParty();
  hooks.isActivityKind = [](std::string_view name) { return name == "bingo"; };
  fz::MacCalls calls(std::move(hooks));
  feed(bytes, [&](int fd) {
    fz::serveRpc(
        fd,
        [&](const std::string& method, const fz::Json& arg) { return calls.handle(method, arg); },
        false);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  });
}

void fuzzAnswers(std::span<const uint8_t> bytes) {
  feed(bytes, [](int fd) {
    fz::RpcClient client(fd);  // owns the descriptor
    client.call("Site.Start", fz::Json::object());
  });
}

}  // namespace

// Seeds for the driver used where libFuzzer is missing.
const std::vector<std::string>& fuzzSeeds() {
  auto frames = [](char which, std::initializer_list<std::string> bodies) {
    std::string bytes(1, which);
    for (const std::string& body : bodies) {
      uint32_t n = static_cast<uint32_t>(body.size());
      bytes += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
      bytes += body;
    }
    return bytes;
  };
  static const std::vector<std::string> seeds = {
      frames(0, {R"({"id":1,"call":"Mac.Event","arg":{"Kind":"log","Text":"hello","N":0}})",
                 R"({"id":2,"call":"Mac.Event","arg":{"Kind":"docPages","Text":"","N":12}})"}),
      frames(0, {R"({"id":3,"call":"Mac.Save","arg":{"Name":"bingo","B":"c3RhdGU=","OK":true}})",
                 R"({"id":4,"call":"Mac.Load","arg":"bingo"})"}),
      frames(
          0,
          {R"({"id":5,"call":"Mac.PutPicture","arg":{"ID":"p1","Mime":"image/png","B":"iVBORw0K","OK":true}})",
           R"({"id":6,"call":"Mac.Picture","arg":"p1"})"}),
      frames(
          0,
          {R"({"id":7,"call":"Mac.Event","arg":{"Kind":"arrived","Text":"\u00e9\u00e9","N":1}})"}),
      frames(1, {R"({"id":1,"reply":null})", R"({"id":1,"error":"again"})"}),
      frames(1, {R"({"id":18446744073709551615,"reply":{"x":[1,2,3]}})"}),
  };
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  std::span<const uint8_t> data(bytes + 1, size - 1);
  if (bytes[0] % 2 == 0)
    fuzzMacCalls(data);
  else
    fuzzAnswers(data);
  return 0;
}
