/*
 * Carries numbered JSON calls over one stream socket in both directions. RpcClient sends a request
 * under a fresh id and parks a promise in waiting_. Its reader thread matches each answer's id to
 * that promise, and failAll settles every promise still parked once the socket ends or close is
 * called. serveRpc is the other side: it reads requests, runs the handler inline or on detached
 * threads, and writes answers under one mutex so frames never interleave. It waits for all running
 * calls before returning.
 */
#include "site/process/rpc.h"

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <exception>

#include "site/process/rpc_frame.h"

namespace fz {
namespace {

// Outgoing text is ours, but may carry bytes of file names that are not UTF-8.
std::string encode(const Json& message) {
  // The replace handler substitutes bytes that are not UTF-8 instead of throwing, so dumping never
  // fails.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> decode(std::string_view body) {
  // Parsing with exceptions off yields a discarded value on bad text; arrays and scalars are
  // refused too.
  Json message = Json::parse(body.begin(), body.end(), nullptr, false);
  if (message.is_discarded() || !message.is_object()) return std::nullopt;
  return message;
}

std::optional<uint64_t> messageId(const Json& message) {
  auto it = message.find("id");
  // Only unsigned integers count as ids; a negative or fractional id makes the message unusable.
  if (it == message.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<uint64_t>();
}

}  // namespace

// The reader thread starts here, so it depends on reader_ being declared after fd_, mu_ and
// waiting_, which are then already built.
RpcClient::RpcClient(int fd) : fd_(fd), reader_([this] { readAnswers(); }) {}

RpcClient::~RpcClient() {
  close();
  // close shuts the socket down first so the reader's blocking read returns; the descriptor is
  // closed only after the join, so its number can't be reused while the reader still uses it.
  if (reader_.joinable()) reader_.join();
  ::close(fd_);
}

void RpcClient::close() {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    closed_ = true;
  }
  ::shutdown(fd_, SHUT_RDWR);
  failAll("closed");
}

void RpcClient::failAll(const std::string& error) {
  std::map<uint64_t, std::promise<RpcResult>> waiting;
  {
    std::lock_guard lock(mu_);
    // Promises are taken out under the lock but set outside it, so no caller wakes up while mu_ is
    // still held.
    waiting.swap(waiting_);
  }
  for (auto& [id, promise] : waiting)
    promise.set_value(rpcError(error));
}

RpcResult RpcClient::call(const std::string& method, Json arg,
                          std::optional<std::chrono::milliseconds> limit) {
  std::future<RpcResult> answer;
  uint64_t id;
  {
    std::lock_guard lock(mu_);
    if (closed_) return rpcError("closed");
    id = next_++;
    // The promise is parked before the request is written, so an answer that arrives at once
    // always finds it.
    answer = waiting_[id].get_future();
  }
  Json request = {{"id", id}, {"call", method}, {"arg", std::move(arg)}};
  std::string error;
  {
    std::lock_guard lock(writeMu_);
    error = writeFrame(fd_, encode(request));
  }
  if (!error.empty()) {
    std::lock_guard lock(mu_);
    waiting_.erase(id);
    return rpcError(error);
  }
  // Without a limit this waits until an answer or failAll settles the promise.
  if (limit && answer.wait_for(*limit) != std::future_status::ready) {
    std::lock_guard lock(mu_);
    // The answer may have come in the meantime.
    if (waiting_.erase(id) > 0) return rpcError("timeout");
  }
  return answer.get();
}

void RpcClient::readAnswers() {
  for (;;) {
    FrameRead frame = readFrame(fd_);
    if (!frame.body) break;
    FrameParts parts = splitFrame(*frame.body);
    std::optional<Json> message = decode(parts.text);
    if (!message) continue;
    std::optional<uint64_t> id = messageId(*message);
    if (!id) continue;
    RpcResult result;
    auto error = message->find("error");
    if (error != message->end())
      result.error = error->is_string() ? error->get<std::string>() : "failed";
    else
      result.reply = message->value("reply", Json());
    result.bytes = parts.bytes;
    std::lock_guard lock(mu_);
    auto it = waiting_.find(*id);
    // Answers for ids no longer waiting, such as timed-out calls, are dropped.
    if (it == waiting_.end()) continue;
    it->second.set_value(std::move(result));
    waiting_.erase(it);
  }
  {
    // Marked closed before failing, so a call that starts afterwards gets "closed" at once instead
    // of parking a promise nobody will settle.
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  failAll("closed");
}

std::string serveRpc(int fd, const RpcHandler& handler, bool concurrent) {
  std::mutex mu;  // one frame at a time, and the count below
  std::condition_variable idle;
  int running = 0;

  auto answer = [&](uint64_t id, const std::string& method, const Json& arg) {
    RpcResult result;
    try {
      result = handler(method, arg);
    } catch (const std::exception& e) {
      result = rpcError(e.what());
    }
    Json message = {{"id", id}};
    if (!result.error.empty())
      message["error"] = result.error;
    else
      message["reply"] = std::move(result.reply);
    std::lock_guard lock(mu);
    // Raw bytes go out only with a successful reply; an error answer is text alone.
    writeFrame(fd, encode(message),
               result.error.empty() ? std::string_view(result.bytes) : std::string_view());
  };

  std::string stopped;
  for (;;) {
    FrameRead frame = readFrame(fd);
    if (!frame.body) {
      stopped = frame.error;
      break;
    }
    std::optional<Json> request = decode(*frame.body);
    std::optional<uint64_t> id = request ? messageId(*request) : std::nullopt;
    auto method = request ? request->find("call") : Json::iterator();
    if (!id || method == request->end() || !method->is_string()) {
      std::lock_guard lock(mu);
      // When the id can't be read, the error answer uses id 0, which a client never issues since
      // ids start at 1.
      writeFrame(fd, encode({{"id", id.value_or(0)}, {"error", "bad request"}}));
      continue;
    }
    std::string name = method->get<std::string>();
    Json arg = request->value("arg", Json());
    if (!concurrent) {
      answer(*id, name, arg);
      continue;
    }
    {
      std::lock_guard lock(mu);
      ++running;
    }
    // The thread captures mu, running, idle, fd and handler by reference; the wait below keeps
    // them alive until every such thread has finished.
    std::thread([&, id = *id, name = std::move(name), arg = std::move(arg)] {
      answer(id, name, arg);
      std::lock_guard lock(mu);
      if (--running == 0) idle.notify_all();
    }).detach();
  }
  std::unique_lock lock(mu);
  idle.wait(lock, [&] { return running == 0; });
  return stopped;
}

}  // namespace fz
