/*
 * Holds the one shared document under mu_ and keeps guests in step with it. Each change
 * (SetDocument, SetPage, SetAt, SetPages, SetPace, EndPace, ClearDocument) updates it under the
 * lock and builds the "doc" message. Then, outside the lock, it stops any replaced pace timer or
 * data bridge and calls the hooks. Text documents that are not ready are converted on reader
 * threads, one conversion at a time through readingSlot_, and a result whose token is no longer
 * current is dropped. A "db" document gets a DataBridge that serves dataPage and is restarted when
 * it fails. Pace timers call back through a shared Life, so a timer that fires after destruction
 * does nothing.
 */
#include "web/shared_document.h"

#include "media/kinds.h"
#include "web/json_text.h"

namespace fz {

// Each armed timer callback holds this through a weak_ptr. Its mutex is held while the callback
// runs paceFired and while the destructor clears self, so a callback either finishes first or
// finds self null.
struct SharedDocument::Life {
  explicit Life(SharedDocument* owner) : self(owner) {}
  std::mutex mu;
  SharedDocument* self;  // null once the owner is gone
};

namespace {

// An empty name is shown as "Someone".
std::string nameOrSomeone(const std::string& name) {
  return name.empty() ? "Someone" : name;
}

}  // namespace

SharedDocument::SharedDocument(DocumentHooks hooks)
    : hooks_(std::move(hooks)), life_(std::make_shared<Life>(this)) {}

SharedDocument::~SharedDocument() {
  {
    // This must come first, so a pace callback that arrives during the rest of destruction returns
    // without touching this object.
    std::lock_guard lock(life_->mu);
    life_->self = nullptr;
  }
  // The readers, timer and bridge are moved out under mu_ and dealt with after it is released.
  // Reader threads lock mu_ in readText, so joining them while holding it would deadlock.
  std::vector<Reader> readers;
  StopTimer stop;
  std::shared_ptr<DataBridge> bridge;
  {
    std::lock_guard lock(mu_);
    readers.swap(readers_);
    stop = std::move(stopTimer_);
    doc_.reset();  // readings that finish now find their document gone
    bridge = std::move(bridge_);
  }
  if (bridge) bridge->stop();
  if (stop) stop();
  // Each reader finishes in readText, finds doc_ gone and returns without broadcasting.
  for (Reader& reader : readers)
    reader.thread.join();
}

// The caller must hold mu_. "db" documents never count as current, so Turn, Reading, SetPages,
// SetPace and docFile ignore them.
bool SharedDocument::currentLocked(const std::string& token) const {
  return doc_ && doc_->Kind != "db" && doc_->Token == token;
}

Json SharedDocument::messageLocked() const {
  // With no document, the message is {"type":"doc","doc":null}.
  return Json{{"type", "doc"}, {"doc", doc_ ? guestDocument(*doc_, pace_) : Json(nullptr)}};
}

Json SharedDocument::docJSON() const {
  std::lock_guard lock(mu_);
  return messageLocked();
}

std::string SharedDocument::token() const {
  std::lock_guard lock(mu_);
  return doc_ ? doc_->Token : "";
}

// Hands back the old stop function for the caller to call once mu_ is released. A new timer is
// armed only for a paced, paged document with an arm hook. Each call restarts the full countdown,
// so any page change resets it.
StopTimer SharedDocument::repaceLocked() {
  StopTimer previous = std::move(stopTimer_);
  stopTimer_ = nullptr;
  if (pace_ > 0 && doc_ && paged(*doc_) && hooks_.arm) {
    std::weak_ptr<Life> life = life_;
    // The timer captures the token, so a firing meant for a replaced document is ignored by
    // paceFired.
    stopTimer_ = hooks_.arm(std::chrono::seconds(pace_), [life, token = doc_->Token] {
      auto alive = life.lock();
      if (!alive) return;
      std::lock_guard lock(alive->mu);
      if (alive->self) alive->self->paceFired(token);
    });
  }
  return previous;
}

void SharedDocument::paceFired(const std::string& token) {
  StopTimer previous;
  {
    std::lock_guard lock(mu_);
    // This is checked again under the lock because the document or pace may have changed since the
    // timer was armed.
    if (!doc_ || doc_->Token != token || pace_ <= 0) return;
    // The timer is re-armed before hooks_.paced runs, so pacing keeps repeating until it is turned
    // off or the document changes.
    previous = repaceLocked();
  }
  if (previous) previous();
  if (hooks_.paced) hooks_.paced();
}

void SharedDocument::SetDocument(Document doc) {
  prepareDocument(doc);
  // Only text documents that are not yet Ready start a reading.
  const bool read = doc.Kind == "text" && !doc.Ready;
  Json message;
  StopTimer previous;
  std::shared_ptr<bool> done;
  std::shared_ptr<DataBridge> detached;
  {
    std::lock_guard lock(mu_);
    doc_ = std::make_unique<Document>(doc);
    // The old bridge is always detached, and a new one is started only for a "db" document, rooted
    // at its own base path.
    detached = std::move(bridge_);
    if (doc.Kind == "db" && hooks_.startData) bridge_ = hooks_.startData(doc, baseOf(doc.Token));
    message = messageLocked();
    previous = repaceLocked();
    if (read) {
      // Finished readers are let go here, so the list stays as short as the readings under way.
      std::erase_if(readers_, [](Reader& reader) {
        if (!*reader.done) return false;
        reader.thread.join();
        return true;
      });
      done = std::make_shared<bool>(false);
      // The thread gets its own copy of the document and the done flag, which readText sets under
      // mu_. A reader marked done may still be broadcasting, so its join can wait briefly.
      readers_.push_back(Reader{std::thread(&SharedDocument::readText, this, doc, done), done});
    }
  }
  // These are stopped after mu_ is released, for the same reason as in the destructor.
  if (detached) detached->stop();
  if (previous) previous();
  if (hooks_.broadcast) hooks_.broadcast(message);
}

std::string SharedDocument::baseOf(const std::string& token) const {
  // With key "K" and token "t", this gives "/K/data/t/".
  return "/" + hooks_.key + "/data/" + token + "/";
}

DataReply SharedDocument::dataPage(const std::string& token, const DataRequest& request) {
  std::shared_ptr<DataBridge> bridge;
  {
    std::lock_guard lock(mu_);
    if (!doc_ || doc_->Kind != "db" || doc_->Token != token)
      return {404, {{"Content-Type", "text/plain; charset=utf-8"}}, "404 page not found\n"};
    // A copy of the shared pointer lets ask run without mu_, and keeps the bridge alive even if
    // SetDocument detaches it meanwhile.
    bridge = bridge_;
  }
  // No bridge (no startData hook, or it gave none) is answered 503.
  if (!bridge) return {503, {{"Content-Type", "text/plain; charset=utf-8"}}, kNoPython};
  DataAnswer answer = bridge->ask(request);
  if (!answer.error.empty()) {
    // A failed answer restarts the bridge and reports 502 with the error appended.
    restartData(bridge);
    return {502, {{"Content-Type", "text/plain; charset=utf-8"}}, kDataFailed + answer.error};
  }
  return dataReply(answer, baseOf(token));
}

void SharedDocument::restartData(const std::shared_ptr<DataBridge>& failed) {
  {
    std::lock_guard lock(mu_);
    // Nothing is done if the bridge was already replaced, by another restart or by a new document,
    // or if the document was cleared.
    if (bridge_ != failed || !doc_) return;
    bridge_ = failed->restarted();
  }
  failed->stop();
}

Converted SharedDocument::readAndConvert(const Document& doc) {
  // A file the document already holds open is used; otherwise its path is opened now.
  std::shared_ptr<OpenFile> file = doc.file;
  std::string error;
  if (!file) file = openRegularFile(doc.Path, error);
  if (!file) return {"", error};
  OpenFile::Facts facts;
  if (!file->facts(facts)) return {"", "not a regular file"};
  // Shifting by 20 turns the byte limit into whole mebibytes for the message.
  if (facts.size > kMaxTextBytes)
    return {"", "it's over " + std::to_string(kMaxTextBytes >> 20) + " MB"};
  // Reads at increasing offsets until the size taken from facts is filled or the file ends early.
  // A file that grew is cut at that size.
  std::string bytes(facts.size, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = file->readAt(bytes.data() + got, bytes.size() - got, got);
    if (n < 0) return {"", "the file could not be read"};
    if (n == 0) break;  // it became shorter meanwhile
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  // The slot is taken only after the file is read, so only conversion is serialized. While this
  // waits, guests' tryTake fails, and held gives the slot back on every return below.
  readingSlot_.take();
  SlotHeld held(readingSlot_);
  {
    // A reading that waited while its document was replaced gives up: it would only hold up
    // the reading of the document shown now.
    std::lock_guard lock(mu_);
    if (!doc_ || doc_->Token != doc.Token) return {"", "replaced"};
  }
  if (!hooks_.convert) return {"", kNoConverter};
  return hooks_.convert(baseName(doc.Path), bytes, doc.App, kConvertLimit, hooks_.offer);
}

PostedRead SharedDocument::readPosted(const std::string& name, const std::string& app,
                                      const std::string& bytes) {
  // A guest never waits: a busy slot, or a queued reading waiting for it, is answered 429.
  if (!readingSlot_.tryTake()) return {429, "another document is being read"};
  SlotHeld held(readingSlot_);
  if (!hooks_.convert) return {422, kNoConverter};
  Converted converted = hooks_.convert(baseName(name), bytes, app, kConvertLimit, hooks_.offer);
  if (!converted.error.empty()) return {422, converted.error};
  return {200, encodeJson(Json{{"text", converted.text}})};
}

void SharedDocument::readText(Document doc, std::shared_ptr<bool> done) {
  Converted converted = readAndConvert(doc);
  Json message;
  {
    std::lock_guard lock(mu_);
    *done = true;
    if (!doc_ || doc_->Token != doc.Token) return;
    if (converted.error.empty()) {
      doc_->text = std::move(converted.text);
      doc_->Ready = true;
    } else {
      // On failure Ready stays false, so docFile keeps answering 409 while the document carries
      // its error.
      doc_->Error = converted.error;
    }
    message = messageLocked();
  }
  if (!converted.error.empty() && hooks_.log)
    hooks_.log("Could not read " + doc.Title + ": " + converted.error);
  if (hooks_.broadcast) hooks_.broadcast(message);
}

void SharedDocument::SetAt(const std::string& token, const std::string& at, bool back) {
  Json message;
  std::string place;
  {
    std::lock_guard lock(mu_);
    if (!doc_ || doc_->Kind != "db" || doc_->Token != token) return;
    Document& doc = *doc_;
    // Going back with an empty trail changes nothing and broadcasts nothing.
    if (back) {
      if (doc.trail.empty()) return;
      doc.At = doc.trail.back();
      doc.trail.pop_back();
    } else {
      // A place becomes every guest's frame address: one that leads out of the database's
      // pages is ignored.
      if (at == doc.At || !safePlace(at)) return;
      doc.trail.push_back(doc.At);
      // The trail keeps at most kTrailLength earlier places, dropping the oldest.
      if (doc.trail.size() > kTrailLength) doc.trail.erase(doc.trail.begin());
      doc.At = at;
    }
    doc.Back = !doc.trail.empty();
    place = doc.At;
    message = messageLocked();
  }
  if (hooks_.broadcast) hooks_.broadcast(message);
  // docAt hears the new place after guests have been sent it.
  if (hooks_.docAt) hooks_.docAt(place);
}

void SharedDocument::SetPage(int64_t page) {
  Json message;
  StopTimer previous;
  {
    std::lock_guard lock(mu_);
    // Setting the current page again does nothing, and so it does not restart the pace timer.
    if (!doc_ || doc_->Page == page) return;
    doc_->Page = page;
    message = messageLocked();
    previous = repaceLocked();
  }
  if (previous) previous();
  if (hooks_.broadcast) hooks_.broadcast(message);
}

void SharedDocument::ClearDocument() {
  StopTimer previous;
  bool had;
  std::shared_ptr<DataBridge> bridge;
  {
    std::lock_guard lock(mu_);
    // pace_ is kept, and the broadcast goes out only when there was a document to clear.
    had = doc_ != nullptr;
    doc_.reset();
    bridge = std::move(bridge_);
    previous = std::move(stopTimer_);
    stopTimer_ = nullptr;
  }
  if (bridge) bridge->stop();
  if (previous) previous();
  if (had && hooks_.broadcast) hooks_.broadcast(Json{{"type", "doc"}, {"doc", nullptr}});
}

void SharedDocument::EndPace() {
  Json message;
  StopTimer previous;
  std::string word;
  {
    std::lock_guard lock(mu_);
    // This only acts while a paged document is being paced. The system line names the last page
    // that was shown.
    if (pace_ <= 0 || !doc_ || !paged(*doc_)) return;
    pace_ = 0;
    word = pageWord(*doc_);
    message = messageLocked();
    previous = std::move(stopTimer_);
    stopTimer_ = nullptr;
  }
  if (previous) previous();
  if (hooks_.say)
    hooks_.say(Json{{"type", "system"}, {"text", "The last " + word + ": the pace stopped"}});
  if (hooks_.broadcast) hooks_.broadcast(message);
}

void SharedDocument::sayLine(const std::string& text, const std::string& token, int64_t page) {
  if (hooks_.say)
    hooks_.say(Json{{"type", "system"}, {"text", text}, {"doc", token}, {"page", page}});
}

void SharedDocument::Turn(const std::string& name, const std::string& token, int64_t page) {
  std::string word;
  {
    std::lock_guard lock(mu_);
    if (!currentLocked(token) || doc_->Pages <= 0 || page < 1 || page > doc_->Pages ||
        page == doc_->Page)
      return;
    word = pageWord(*doc_);
  }
  // A turned hook takes over the page change; without one, SetPage is called directly. Either way
  // it runs after mu_ is released, so the document may have changed by then.
  if (hooks_.turned) {
    hooks_.turned(page);
  } else {
    SetPage(page);
  }
  sayLine(nameOrSomeone(name) + " turned to " + word + " " + std::to_string(page), token, page);
}

void SharedDocument::Reading(const std::string& name, const std::string& token, int64_t page) {
  std::string word;
  int64_t shared;
  {
    std::lock_guard lock(mu_);
    // Page 0 means the reader is back with everyone; 1 to Pages means reading alone. With page 0
    // and shared page 5, the line names page 5.
    if (!currentLocked(token) || doc_->Pages <= 0 || page < 0 || page > doc_->Pages) return;
    word = pageWord(*doc_);
    shared = doc_->Page;
  }
  if (page > 0) {
    sayLine(
        nameOrSomeone(name) + " is reading " + word + " " + std::to_string(page) + " on their own",
        token, page);
  } else {
    sayLine(
        nameOrSomeone(name) + " is back with everyone on " + word + " " + std::to_string(shared),
        token, shared);
  }
}

void SharedDocument::SetPages(const std::string& token, int64_t pages) {
  Json message;
  StopTimer previous;
  {
    std::lock_guard lock(mu_);
    if (!currentLocked(token) || doc_->Kind != "text" || pages < 1 || pages > kMaxPages ||
        pages == doc_->Pages)
      return;
    doc_->Pages = pages;
    // The page is kept in range: page 9 with 6 pages becomes 6.
    doc_->Page = std::clamp<int64_t>(doc_->Page, 1, pages);
    message = messageLocked();
    previous = repaceLocked();
  }
  if (previous) previous();
  if (hooks_.broadcast) hooks_.broadcast(message);
  if (hooks_.docPages) hooks_.docPages(pages);
}

void SharedDocument::SetPace(const std::string& name, const std::string& token, int64_t seconds) {
  Json message;
  StopTimer previous;
  std::string text;
  {
    std::lock_guard lock(mu_);
    // Zero turns pacing off. Against the old pace, a shorter interval "sped the pace up": from 30
    // to 20 seconds, say.
    if (!currentLocked(token) || doc_->Pages <= 0 || !allowedPace(seconds) || seconds == pace_)
      return;
    const int64_t old = pace_;
    pace_ = seconds;
    const std::string who = nameOrSomeone(name);
    const std::string words = paceWords(seconds, pageWord(*doc_));
    if (seconds == 0) {
      text = who + " turned the pace off";
    } else if (old == 0) {
      text = who + " set the pace: " + words;
    } else if (seconds < old) {
      text = who + " sped the pace up: " + words;
    } else {
      text = who + " slowed the pace down: " + words;
    }
    message = messageLocked();
    previous = repaceLocked();
  }
  if (previous) previous();
  if (hooks_.say) hooks_.say(Json{{"type", "system"}, {"text", text}});
  if (hooks_.broadcast) hooks_.broadcast(message);
}

DocFileAnswer SharedDocument::docFile(const std::string& token) const {
  std::shared_ptr<OpenFile> handed;
  std::string path;
  {
    std::lock_guard lock(mu_);
    // An empty answer is returned when the token is not the current document, which includes any
    // "db" document.
    if (!currentLocked(token)) return {};
    if (doc_->Kind == "text") {
      if (!doc_->Ready) return {409, "not read yet", nullptr};
      return {200, encodeJson(Json{{"app", doc_->App}, {"text", doc_->text}}), nullptr};
    }
    handed = doc_->file;
    path = doc_->Path;
  }
  // Other kinds hand over an open file: the one the document holds, or the path opened afresh
  // outside the lock. An empty answer is returned when that fails.
  if (handed) return {200, "", handed};
  std::string error;
  std::shared_ptr<OpenFile> file = openRegularFile(path, error);
  if (!file) return {};
  return {200, "", file};
}

}  // namespace fz
