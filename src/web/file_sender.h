// Streams a planned file answer (see file_reply.h) to a guest, a buffer at a time, reading the
// file at offsets. A file that turns out shorter than planned ends the answer early: the
// caller closes the connection, so the guest sees a short answer rather than waiting.
#pragma once

#include <boost/beast/core.hpp>

#include <functional>
#include <memory>
#include <vector>

#include "web/file_reply.h"
#include "web/open_file.h"

namespace fz {

class FileSender : public std::enable_shared_from_this<FileSender> {
 public:
  static constexpr size_t kChunkBytes = 64 * 1024;

  // `guest` is the guest's connection, owned by the caller, who keeps it (and itself) alive
  // through `keepAlive` until `done` runs with whether the whole answer was sent. Everything
  // runs on the guest stream's executor.
  FileSender(boost::beast::tcp_stream& guest, std::shared_ptr<void> keepAlive,
             std::shared_ptr<OpenFile> file, FileReply reply, std::function<void(bool)> done);

  void run();

 private:
  // Fills the buffer from the pieces; false when the file came up short.
  bool fill();
  void onWritten(boost::beast::error_code ec, size_t);

  boost::beast::tcp_stream& guest_;
  std::shared_ptr<void> keepAlive_;
  std::shared_ptr<OpenFile> file_;
  FileReply reply_;
  std::function<void(bool)> done_;
  size_t piece_ = 0;   // the piece being sent
  uint64_t sent_ = 0;  // how much of it is in the buffer already
  std::vector<char> buffer_;
};

}  // namespace fz
