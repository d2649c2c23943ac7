// Streams a planned file answer (see file_reply.h) to a guest: the header and the text pieces
// from a buffer, the file's bytes straight from the file to the socket by the kernel
// (sendfile), so that no reader holds more than its header in memory. A file that turns out
// shorter than planned ends the answer early: the caller closes the connection, so the guest
// sees a short answer rather than waiting.
#pragma once

#include <boost/beast/core.hpp>

#include <functional>
#include <memory>
#include <string>

#include "web/file_reply.h"
#include "web/open_file.h"

namespace fz {

class FileSender : public std::enable_shared_from_this<FileSender> {
 public:
  // The most handed to the kernel at once, so that one reader doesn't hold a thread for long.
  static constexpr size_t kChunkBytes = 4 * 1024 * 1024;

  // `guest` is the guest's connection, owned by the caller, who keeps it (and itself) alive
  // through `keepAlive` until `done` runs with whether the whole answer was sent. Everything
  // runs on the guest stream's executor.
  FileSender(boost::beast::tcp_stream& guest, std::shared_ptr<void> keepAlive,
             std::shared_ptr<OpenFile> file, FileReply reply, std::function<void(bool)> done);

  void run();

 private:
  // Sends the next piece, or ends.
  void next();
  void onWritten(boost::beast::error_code ec, size_t);
  // Hands file bytes to the socket until it is full (then waits for room) or the piece is sent.
  void sendBytes();

  boost::beast::tcp_stream& guest_;
  std::shared_ptr<void> keepAlive_;
  std::shared_ptr<OpenFile> file_;
  FileReply reply_;
  std::function<void(bool)> done_;
  size_t piece_ = 0;   // the piece being sent
  uint64_t sent_ = 0;  // how much of it is sent already
  std::string text_;   // the header, or a text piece, being written
};

}  // namespace fz
