/*
 * Checks and carries out each "Mac." call that a site process makes. handle picks the call by
 * method name, turns the JSON argument into a record, and rejects anything malformed with an error
 * text before any hook is reached. Each call only acts through the MacHooks given at construction.
 * A missing hook or party makes events no-ops and makes loads, saves and pictures read as not
 * found or refused. The one piece of state shared across calls is the atomic picture-byte count,
 * which limits the total offered over the object's life.
 */
#include "site/process/mac_calls.h"

#include <algorithm>

#include "store/party.h"
#include "store/pictures.h"
#include "util/utf8.h"

namespace fz {
namespace {

constexpr size_t kMaxLogLine = 2000;
constexpr size_t kMaxPlace = 4000;
constexpr int64_t kMaxDocPages = 100000;
constexpr size_t kMaxGuestName = 30;

RpcResult none() {
  // The success answer for calls that return nothing: a fixed one-field object.
  return {Json{{"X", false}}, ""};
}

// A log line from the site: cut to its limit on a character boundary, control characters
// made blanks.
std::string logLine(const std::string& text) {
  // utf8Prefix keeps at most kMaxLogLine bytes without splitting a character; the loop then blanks
  // bytes below space, including newlines, so one event stays one log line.
  std::string line = utf8Prefix(text, kMaxLogLine);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < ' ') c = ' ';
  return line;
}

}  // namespace

MacCalls::MacCalls(MacHooks hooks) : hooks_(std::move(hooks)) {}

RpcResult MacCalls::handle(const std::string& method, const Json& arg) {
  std::string error;
  if (method == "Mac.Event") {
    SiteEvent e = siteEventFrom(arg, error);
    return error.empty() ? event(e) : rpcError(error);
  }
  if (method == "Mac.Load") return load(arg);
  if (method == "Mac.Save") {
    SiteKept kept = siteKeptFrom(arg, error);
    // The record's own parse error is replaced by a fixed text, unlike Mac.Event, which passes its
    // parse error back.
    return error.empty() ? save(kept) : rpcError("not kept");
  }
  if (method == "Mac.PutPicture") {
    SitePicture picture = sitePictureFrom(arg, error);
    return error.empty() ? putPicture(picture) : rpcError("not a picture");
  }
  if (method == "Mac.Picture") return picture(arg);
  if (method == "Mac.Frame") return hooks_.frame ? hooks_.frame() : rpcError("no frame to grab");
  return rpcError("unknown call");
}

RpcResult MacCalls::event(const SiteEvent& e) {
  if (!validUtf8(e.Text)) return rpcError("not text");
  if (e.Kind == "log") {
    if (hooks_.log) hooks_.log(logLine(e.Text));
  } else if (e.Kind == "docAt") {
    // A place must start with '/' and be 1 to 4000 bytes, e.g. "/a/b" passes while "" or "a/b" is
    // refused.
    if (e.Text.empty() || e.Text.size() > kMaxPlace || e.Text[0] != '/')
      return rpcError("not a page");
    if (hooks_.docAt) hooks_.docAt(e.Text);
  } else if (e.Kind == "paced") {
    if (hooks_.paced) hooks_.paced();
  } else if (e.Kind == "turned") {
    // Unknown kinds and out-of-range numbers are silently ignored and still answered with success;
    // only bad UTF-8 and bad places are errors.
    if (e.N >= 1 && hooks_.turned) hooks_.turned(e.N);
  } else if (e.Kind == "arrived") {
    // The guest-name limit counts characters, not bytes, so 30 multi-byte characters pass.
    if (utf8Length(e.Text) <= kMaxGuestName && hooks_.arrived) hooks_.arrived(e.Text);
  } else if (e.Kind == "docPages") {
    if (e.N >= 1 && e.N <= kMaxDocPages && hooks_.docPages) hooks_.docPages(e.N);
  }
  return none();
}

bool MacCalls::keptName(const std::string& name) const {
  // "reel" is always allowed; any other name only when the isActivityKind hook exists and accepts
  // it.
  return name == "reel" || (hooks_.isActivityKind && hooks_.isActivityKind(name));
}

RpcResult MacCalls::load(const Json& name) {
  SiteKept kept;
  if (name.is_string() && hooks_.party && keptName(name.get<std::string>())) {
    kept.Name = name.get<std::string>();
    // A load that finds nothing still succeeds, with OK false and the name echoed.
    if (std::optional<std::string> bytes = hooks_.party->Load(kept.Name)) {
      kept.B = std::move(*bytes);
      kept.OK = true;
    }
  }
  return {toJson(kept), ""};
}

RpcResult MacCalls::save(const SiteKept& kept) {
  if (!hooks_.party || !keptName(kept.Name) || kept.B.size() > kMaxKept)
    return rpcError("not kept");
  if (std::string error = hooks_.party->Save(kept.Name, kept.B); !error.empty())
    return rpcError(error);
  return none();
}

RpcResult MacCalls::putPicture(const SitePicture& p) {
  if (!isPictureType(p.Mime) || !hooks_.party || !isPictureId(p.ID) || p.B.size() > kMaxPicture)
    return rpcError("not a picture");
  // The counter grows before the limit check and is never reduced. An offer that is refused or
  // fails still counts: with 395 MiB counted, a 10 MiB offer makes 405 MiB, is refused, and every
  // later offer is refused too.
  int64_t total = pictureBytes_ += static_cast<int64_t>(p.B.size());
  if (total > kMaxPicturesPerSite) return rpcError("no room for more pictures this session");
  if (std::string error = hooks_.party->putPicture(p.ID, p.Mime, p.B); !error.empty())
    return rpcError(error);
  return none();
}

RpcResult MacCalls::picture(const Json& id) {
  SitePicture found;
  if (id.is_string() && hooks_.party && isPictureId(id.get<std::string>())) {
    found.ID = id.get<std::string>();
    if (auto stored = hooks_.party->picture(found.ID)) {
      found.Mime = std::move(stored->first);
      found.B = std::move(stored->second);
      found.OK = true;
    }
  }
  // The bytes go beside the reply, not as base64 inside it.
  std::string bytes = std::move(found.B);
  found.B.clear();
  return {toJson(found), "", std::move(bytes)};
}

}  // namespace fz
