// Numbered calls between the application and its site process over a stream socket. A
// request is {"id", "call", "arg"}; its answer {"id", "reply"} or {"id", "error"}, a reply
// with raw bytes beside it when the handler gives any. Several calls may be in flight at
// once; answers find their caller by number.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "util/json.h"

namespace fz {

// A call's reply, or the error text it failed with.
struct RpcResult {
  RpcResult() = default;
  RpcResult(Json reply, std::string error, std::string bytes = {})
      : reply(std::move(reply)), error(std::move(error)), bytes(std::move(bytes)) {}

  Json reply;
  std::string error;  // empty on success
  std::string bytes;  // raw bytes sent beside the reply, outside its JSON text
};

inline RpcResult rpcError(std::string text) {
  return {nullptr, std::move(text)};
}

// Makes calls on one end of a stream socket; owns the descriptor. Safe from any thread.
class RpcClient {
 public:
  explicit RpcClient(int fd);
  ~RpcClient();
  RpcClient(const RpcClient&) = delete;
  RpcClient& operator=(const RpcClient&) = delete;

  // Sends the call and waits for its answer, at most `limit` when one is given ("timeout").
  // Fails with "closed" once the other end has gone.
  RpcResult call(const std::string& method, Json arg,
                 std::optional<std::chrono::milliseconds> limit = std::nullopt);
  // Ends every waiting call with "closed" and stops reading.
  void close();

 private:
  void readAnswers();
  void failAll(const std::string& error);

  const int fd_;
  std::mutex mu_;  // guards the fields below
  std::map<uint64_t, std::promise<RpcResult>> waiting_;
  uint64_t next_ = 1;
  bool closed_ = false;
  std::mutex writeMu_;  // one frame at a time
  std::thread reader_;
};

// Answers one call; throwing is an error answer too.
using RpcHandler = std::function<RpcResult(const std::string& method, const Json& arg)>;

// Serves calls on a stream socket until the other end closes it or sends a frame that can't
// be read (a wrong length); returns why it stopped. Frames that are not a well-formed
// request are answered with an error and serving goes on. With `concurrent`, each call runs
// on a thread of its own; every call has been answered when this returns. Does not close the
// descriptor.
std::string serveRpc(int fd, const RpcHandler& handler, bool concurrent);

}  // namespace fz
