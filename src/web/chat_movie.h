// The host's state as activities reach it, read from the web service's feeds and chat: the
// same in the application and in a site process, which both feed their chat.
#pragma once

#include <functional>

#include "apps/movie.h"

namespace fz {

class Chat;
class Pictures;

class ChatMovie : public apps::Movie {
 public:
  // The chat and the picture store outlive this (all belong to the web service). `grab`
  // takes a still of what is showing.
  ChatMovie(Chat& chat, Pictures& pictures, std::function<Frame()> grab);

  Frame frame() override;
  // Stores the bytes in the session's picture store.
  Kept keep(const std::string& bytes, const std::string& mediaType) override;
  std::vector<apps::Line> Lines() override;
  apps::Playing playing() override;
  std::optional<double> Position() override;
  void Say(const std::string& text, int64_t page) override;

 private:
  Chat& chat_;
  Pictures& pictures_;
  std::function<Frame()> grab_;
};

// The "system" chat line of `text`; with `page` above 0 and a paged document (not a database)
// of at least that many pages in `doc` (the guests' document record, or null), it also names
// the document's token and the page.
Json systemLine(const std::string& text, int64_t page, const Json& doc);

}  // namespace fz
