#include "web/file_sender.h"

#include <boost/asio/write.hpp>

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
  std::string text = header.str();
  buffer_.assign(text.begin(), text.end());
  buffer_.reserve(text.size() + kChunkBytes);
  if (!fill()) return done_(false);
  boost::asio::async_write(
      guest_, boost::asio::buffer(buffer_),
      boost::beast::bind_front_handler(&FileSender::onWritten, shared_from_this()));
}

bool FileSender::fill() {
  while (piece_ < reply_.pieces.size() && buffer_.size() < kChunkBytes) {
    const BodyPiece& piece = reply_.pieces[piece_];
    if (!piece.text.empty()) {
      buffer_.insert(buffer_.end(), piece.text.begin(), piece.text.end());
      ++piece_;
      continue;
    }
    size_t want =
        static_cast<size_t>(std::min<uint64_t>(piece.length - sent_, kChunkBytes - buffer_.size()));
    size_t at = buffer_.size();
    buffer_.resize(at + want);
    ssize_t got = file_->readAt(buffer_.data() + at, want, piece.offset + sent_);
    if (got <= 0) return false;
    buffer_.resize(at + static_cast<size_t>(got));
    sent_ += static_cast<uint64_t>(got);
    if (sent_ == piece.length) {
      ++piece_;
      sent_ = 0;
    }
  }
  return true;
}

void FileSender::onWritten(boost::beast::error_code ec, size_t) {
  if (ec) return done_(false);
  buffer_.clear();
  if (piece_ >= reply_.pieces.size()) return done_(true);
  if (!fill()) return done_(false);
  boost::asio::async_write(
      guest_, boost::asio::buffer(buffer_),
      boost::beast::bind_front_handler(&FileSender::onWritten, shared_from_this()));
}

}  // namespace fz
