/*
 * Streams a planned FileReply to the guest in stages. run writes the serialized header, and next
 * walks the pieces in order: text pieces go through async_write, and byte pieces go to sendBytes.
 * sendBytes hands the file to the socket with sendfile in chunks, then returns to next. piece_ and
 * sent_ keep the position across the asynchronous steps, and text_ holds the bytes of the write
 * underway. Every handler captures shared_from_this, so the sender lives until done_ runs.
 */
#include "web/file_sender.h"

#include <sys/sendfile.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <sstream>

namespace fz {

FileSender::FileSender(boost::beast::tcp_stream& guest, std::shared_ptr<void> keepAlive,
                       std::shared_ptr<OpenFile> file, FileReply reply,
                       std::function<void(bool)> done)
    : guest_(guest),
      keepAlive_(std::move(keepAlive)),
      file_(std::move(file)),
      reply_(std::move(reply)),
      done_(std::move(done)) {}

void FileSender::run() {
  std::ostringstream header;
  header << reply_.head.base();
  text_ = header.str();
  boost::system::error_code ec;
  // With a non-blocking socket, sendfile returns EAGAIN when the send buffer is full instead of
  // stalling the executor's thread.
  guest_.socket().native_non_blocking(true, ec);
  if (ec) return done_(false);
  boost::asio::async_write(
      guest_, boost::asio::buffer(text_),
      boost::beast::bind_front_handler(&FileSender::onWritten, shared_from_this()));
}

void FileSender::onWritten(boost::beast::error_code ec, size_t) {
  if (ec) return done_(false);
  next();
}

void FileSender::next() {
  if (piece_ >= reply_.pieces.size()) return done_(true);
  const BodyPiece& piece = reply_.pieces[piece_];
  if (piece.text.empty()) return sendBytes();
  // The text is copied into text_ because async_write needs the bytes to outlive this call. piece_
  // moves on before the write, so onWritten's call to next takes the following piece.
  text_ = piece.text;
  ++piece_;
  boost::asio::async_write(
      guest_, boost::asio::buffer(text_),
      boost::beast::bind_front_handler(&FileSender::onWritten, shared_from_this()));
}

void FileSender::sendBytes() {
  const BodyPiece& piece = reply_.pieces[piece_];
  const int socket = guest_.socket().native_handle();
  while (sent_ < piece.length) {
    // The file position is rebuilt from sent_ on each pass, so a resume after a wait or a post
    // starts right. For example, offset 100 with 4194304 bytes sent reads from 4194404.
    off_t offset = static_cast<off_t>(piece.offset + sent_);
    size_t want = static_cast<size_t>(std::min<uint64_t>(piece.length - sent_, kChunkBytes));
    ssize_t n = ::sendfile(socket, file_->fd(), &offset, want);
    if (n > 0) {
      sent_ += static_cast<uint64_t>(n);
      // A full chunk with more still to send yields to the executor. A partial write loops, and
      // the next sendfile then usually hits EAGAIN and waits for room.
      if (static_cast<size_t>(n) == want && sent_ < piece.length) {
        // Give the other connections on this thread a turn between large chunks.
        boost::asio::post(guest_.get_executor(),
                          [self = shared_from_this()] { self->sendBytes(); });
        return;
      }
      continue;
    }
    if (n == 0) return done_(false);  // the file came up short
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return done_(false);
    // This waits until the socket can take more, then resumes the same piece from sent_.
    guest_.socket().async_wait(boost::asio::socket_base::wait_write,
                               [self = shared_from_this()](boost::system::error_code ec) {
                                 if (ec) return self->done_(false);
                                 self->sendBytes();
                               });
    return;
  }
  // sent_ is reset so the next byte piece starts counting from zero.
  ++piece_;
  sent_ = 0;
  next();
}

}  // namespace fz
