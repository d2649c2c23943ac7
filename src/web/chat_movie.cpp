/*
 * Adapts the web service's chat and feeds to the apps::Movie interface. Frames come from the grab
 * function, pictures go to the picture store, and lines, playing state and position are read from
 * the chat's feeds. Say posts system chat lines, which can point at a document page.
 */
#include "web/chat_movie.h"

#include "store/pictures.h"
#include "web/chat.h"

namespace fz {

ChatMovie::ChatMovie(Chat& chat, Pictures& pictures, std::function<Frame()> grab)
    : chat_(chat), pictures_(pictures), grab_(std::move(grab)) {}

apps::Movie::Frame ChatMovie::frame() {
  return grab_();
}

apps::Movie::Kept ChatMovie::keep(const std::string& bytes, const std::string& mediaType) {
  Pictures::Put put = pictures_.put(bytes, mediaType);
  return Kept{std::move(put.picture), std::move(put.error)};
}

std::vector<apps::Line> ChatMovie::Lines() {
  std::vector<apps::Line> lines;
  for (const Cue& cue : chat_.feeds().lines())
    lines.push_back(apps::Line{cue.Start, cue.End, cue.Text});
  return lines;
}

apps::Playing ChatMovie::playing() {
  return chat_.feeds().playing();
}

std::optional<double> ChatMovie::Position() {
  return chat_.feeds().position();
}

void ChatMovie::Say(const std::string& text, int64_t page) {
  // The document record is fetched only when a page is asked for, and otherwise it stays null.
  Json doc = page > 0 ? chat_.feeds().docMessage()["doc"] : Json();
  chat_.say(systemLine(text, page, doc));
}

Json systemLine(const std::string& text, int64_t page, const Json& doc) {
  Json line{{"type", "system"}, {"text", text}};
  // A page of 0 or less, or a document that is not an object, gives a plain system line.
  if (page <= 0 || !doc.is_object()) return line;
  std::string kind = doc.value("kind", "");
  std::string token = doc.value("token", "");
  auto pages = doc.find("pages");
  // For example, a record with a non-empty kind other than "db", token "t" and pages 10 gives doc
  // "t" and page 3 when asked for page 3. Asked for page 11, it gives a plain line.
  bool paged = kind != "db" && !kind.empty() && !token.empty() && pages != doc.end() &&
               pages->is_number_integer() && pages->get<int64_t>() >= page;
  if (paged) {
    line["doc"] = token;
    line["page"] = page;
  }
  return line;
}

}  // namespace fz
