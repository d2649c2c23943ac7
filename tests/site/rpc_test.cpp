// Numbered calls over a socket pair: answers in any order, time limits, a peer that goes, and
// frames that are not requests.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "site/process/rpc.h"
#include "site/process/rpc_frame.h"

namespace fz {
namespace {

using namespace std::chrono_literals;

struct Pair {
  Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
  ~Pair() {
    for (int fd : ends)
      if (fd >= 0) ::close(fd);
  }
  int take(int i) { return std::exchange(ends[i], -1); }
  int ends[2] = {-1, -1};
};

// Bytes of every value, zero included, `size` of them.
std::string someBytes(const Json& size) {
  std::string bytes;
  for (int i = 0; i < size.get<int>(); ++i)
    bytes.push_back(static_cast<char>(i * 7));
  return bytes;
}

// "echo" answers its argument, "bytes" that many bytes beside a reply of its own, "slow" waits
// for its argument in milliseconds first, "fail" fails, "throw" throws.
RpcResult handler(const std::string& method, const Json& arg) {
  if (method == "echo") return {arg, ""};
  if (method == "bytes") return {Json{{"text", std::string("a\0b", 3)}}, "", someBytes(arg)};
  if (method == "slow") {
    std::this_thread::sleep_for(std::chrono::milliseconds(arg.get<int>()));
    return {arg, ""};
  }
  if (method == "fail") return rpcError("no such thing");
  if (method == "throw") throw std::runtime_error("thrown");
  return rpcError("unknown call");
}

TEST(Rpc, AnswersReachTheirCallersWhateverTheOrder) {
  Pair pair;
  int serverFd = pair.ends[1];
  std::thread server([serverFd] { serveRpc(serverFd, handler, true); });
  {
    RpcClient client(pair.take(0));
    // The slow call is made first and answered last; the quick one isn't held up by it.
    auto slow = std::async(std::launch::async, [&] { return client.call("slow", 300); });
    std::this_thread::sleep_for(50ms);
    RpcResult quick = client.call("echo", {{"a", "ü"}});
    EXPECT_EQ(slow.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(quick.error, "");
    EXPECT_EQ(quick.reply, Json({{"a", "ü"}}));
    EXPECT_EQ(slow.get().reply, 300);
    EXPECT_EQ(client.call("fail", nullptr).error, "no such thing");
    EXPECT_EQ(client.call("throw", nullptr).error, "thrown");
    EXPECT_EQ(client.call("nope", nullptr).error, "unknown call");
    EXPECT_EQ(client.call("slow", 500, 50ms).error, "timeout");
    // A late answer to a call given up on is dropped; the next call still gets its own.
    EXPECT_EQ(client.call("echo", 7).reply, 7);
  }
  ::shutdown(serverFd, SHUT_RDWR);
  server.join();
}

// Raw bytes beside a reply arrive as they were, zero bytes and all, and leave the reply's own
// text (which may spell a zero byte) alone; replies without bytes carry none.
TEST(Rpc, BytesBesideAReplyArriveWhole) {
  Pair pair;
  int serverFd = pair.ends[1];
  std::thread server([serverFd] { serveRpc(serverFd, handler, false); });
  {
    RpcClient client(pair.take(0));
    for (int size : {300000, 1, 2}) {
      RpcResult got = client.call("bytes", size);
      EXPECT_EQ(got.error, "");
      EXPECT_EQ(got.reply["text"], std::string("a\0b", 3));
      EXPECT_TRUE(got.bytes == someBytes(size))
          << size << " bytes, " << got.bytes.size() << " came";
    }
    RpcResult plain = client.call("echo", "no bytes");
    EXPECT_EQ(plain.reply, "no bytes");
    EXPECT_EQ(plain.bytes, "");
  }
  ::shutdown(serverFd, SHUT_RDWR);
  server.join();
}

TEST(Rpc, CallsFailOnceThePeerHasGone) {
  Pair pair;
  RpcClient client(pair.take(0));
  auto waiting = std::async(std::launch::async, [&] { return client.call("echo", 1); });
  std::this_thread::sleep_for(50ms);
  ::close(pair.take(1));
  EXPECT_EQ(waiting.get().error, "closed");
  EXPECT_EQ(client.call("echo", 2).error, "closed");
}

// Writes a raw frame and reads the answer.
Json exchange(int fd, const std::string& body) {
  EXPECT_EQ(writeFrame(fd, body), "");
  FrameRead answer = readFrame(fd);
  EXPECT_TRUE(answer.body) << answer.error;
  return answer.body ? Json::parse(*answer.body) : Json();
}

TEST(Rpc, FramesThatAreNotRequestsAreRefusedAndServingGoesOn) {
  Pair pair;
  int serverFd = pair.ends[1];
  std::promise<std::string> stopped;
  std::thread server([&] { stopped.set_value(serveRpc(serverFd, handler, false)); });
  int fd = pair.ends[0];
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"not JSON", "{nope"},
      {"invalid UTF-8", "{\"id\":1,\"call\":\"echo\",\"arg\":\"\xff\xfe\"}"},
      {"not an object", "[1,2]"},
      {"no number", "{\"call\":\"echo\"}"},
      {"negative number", "{\"id\":-1,\"call\":\"echo\"}"},
      {"call not text", "{\"id\":2,\"call\":5}"},
      {"huge number", "{\"id\":1e400,\"call\":\"echo\"}"},
  };
  for (const Case& c : cases) {
    Json answer = exchange(fd, c.body);
    EXPECT_EQ(answer.value("error", ""), "bad request") << c.name;
  }
  Json fine = exchange(fd, R"({"id":9,"call":"echo","arg":[1]})");
  EXPECT_EQ(fine["id"], 9);
  EXPECT_EQ(fine["reply"], Json::array({1}));

  // A length past the limit can't be skipped: serving ends.
  const unsigned char huge[4] = {0x7f, 0xff, 0xff, 0xff};
  ASSERT_EQ(::write(fd, huge, sizeof huge), 4);
  server.join();
  EXPECT_EQ(stopped.get_future().get(), "frame too large");
}

TEST(RpcFrame, ReadsWhatWasWrittenAndRefusesEmptyOrTruncatedFrames) {
  Pair pair;
  ASSERT_EQ(writeFrame(pair.ends[0], "hello"), "");
  FrameRead got = readFrame(pair.ends[1]);
  EXPECT_EQ(got.body.value_or(""), "hello");

  const unsigned char empty[4] = {0, 0, 0, 0};
  ASSERT_EQ(::write(pair.ends[0], empty, 4), 4);
  EXPECT_EQ(readFrame(pair.ends[1]).error, "empty frame");

  const unsigned char cut[6] = {0, 0, 0, 9, 'a', 'b'};
  ASSERT_EQ(::write(pair.ends[0], cut, 6), 6);
  ::close(pair.take(0));
  EXPECT_EQ(readFrame(pair.ends[1]).error, "closed");
}

}  // namespace
}  // namespace fz
