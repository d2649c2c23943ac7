// The one document shown to guests and the reading pace: who runs the guest service owns it
// (the host's own service, or the site process's). Guests turn the shared page, say where
// they read on their own, count a text's pages and set a pace; the host shows and clears
// documents and moves the page; every change goes to every guest as the "doc" message.
//
// Every operation may be called from any thread. The hooks are called without the lock held,
// on the calling thread (or the pace timer's, or a reading thread's); they must not block for
// long and may call back in.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "docs/picture_file.h"
#include "util/json.h"
#include "util/logger.h"
#include "web/data_bridge.h"
#include "web/data_page.h"
#include "web/document.h"
#include "web/pace_timer.h"
#include "web/reading_slot.h"

namespace fz {

// A text document turned into its reading text, or why it could not be.
struct Converted {
  std::string text;
  std::string error;
};
// Converts a text document: its file's base name, its bytes, its viewer, the time limit, and
// where its pictures go.
using Converter = std::function<Converted(const std::string& name, const std::string& bytes,
                                          const std::string& app, std::chrono::seconds limit,
                                          const PictureOffer& offer)>;

struct DocumentHooks {
  std::function<void(const Json&)> broadcast;  // the "doc" message, to every guest
  std::function<void(Json)> say;               // a system line, to every guest
  Logger log;
  std::function<void(int64_t)> turned;            // a guest asked for a page
  std::function<void(int64_t)> docPages;          // a text's page count is known
  std::function<void()> paced;                    // the pace timer fired
  std::function<void(const std::string&)> docAt;  // a database moved to a location
  Converter convert;                              // empty: texts can't be read
  PictureOffer offer;                             // where converted pictures go
  // Starts a database's Datasette at its base path; empty: no Python in this build.
  StartData startData;
  std::string key;  // the party key, for the databases' base paths
  ArmTimer arm;     // empty: no pace ever fires
};

// What the reading route answers.
struct PostedRead {
  int status = 200;  // 200 with the text, 429 when another reading holds the slot, 422
  std::string body;  // the JSON object with `text`, or the error's text
};

// What the document route answers for a token.
struct DocFileAnswer {
  int status = 404;                // 404, 409, or 200 with `body` or `file`
  std::string body;                // a text's JSON object
  std::shared_ptr<OpenFile> file;  // a PDF to serve with ranges
};

class SharedDocument {
 public:
  static constexpr uint64_t kMaxTextBytes = 32ull << 20;
  static constexpr std::chrono::seconds kConvertLimit{90};
  static constexpr int64_t kMaxPages = kMaxDocumentPages;
  static constexpr const char* kNoConverter = "documents can't be read in this build";

  explicit SharedDocument(DocumentHooks hooks);
  // Stops the pace timer and waits for the readings under way.
  ~SharedDocument();
  SharedDocument(const SharedDocument&) = delete;
  SharedDocument& operator=(const SharedDocument&) = delete;

  // Host operations.
  void SetDocument(Document doc);
  void SetAt(const std::string& token, const std::string& at, bool back);
  void SetPage(int64_t page);
  void ClearDocument();
  void EndPace();
  Json docJSON() const;

  // Guest operations; each does nothing unless `token` is the shown document's and it is no
  // database.
  void Turn(const std::string& name, const std::string& token, int64_t page);
  void Reading(const std::string& name, const std::string& token, int64_t page);
  void SetPages(const std::string& token, int64_t pages);
  void SetPace(const std::string& name, const std::string& token, int64_t seconds);

  // The document route's answer for `token`.
  DocFileAnswer docFile(const std::string& token) const;

  // The data route's reply for `token`: the current database's Datasette page, 404 for no such
  // database, 503 without Python, 502 when Datasette couldn't answer (it is restarted).
  DataReply dataPage(const std::string& token, const DataRequest& request);

  // A guest's own document (the reading route): converted at once when the reading slot is
  // free, else refused.
  PostedRead readPosted(const std::string& name, const std::string& app, const std::string& bytes);

  // The shown document's token, empty for none (tests).
  std::string token() const;

 private:
  struct Reader {
    std::thread thread;
    std::shared_ptr<bool> done;  // set under mu_ when the thread is about to end
  };
  struct Life;

  Json messageLocked() const;
  // Restarts the pace timer for the document shown; returns the stop of the one it replaced.
  StopTimer repaceLocked();
  void paceFired(const std::string& token);
  void readText(Document doc, std::shared_ptr<bool> done);
  Converted readAndConvert(const Document& doc);
  bool currentLocked(const std::string& token) const;
  std::string baseOf(const std::string& token) const;
  void restartData(const std::shared_ptr<DataBridge>& failed);
  void sayLine(const std::string& text, const std::string& token, int64_t page);

  const DocumentHooks hooks_;
  std::shared_ptr<Life> life_;  // lets a late timer know this is gone
  ReadingSlot readingSlot_;     // one conversion at a time

  mutable std::mutex mu_;  // guards the fields below
  std::unique_ptr<Document> doc_;
  int64_t pace_ = 0;
  StopTimer stopTimer_;
  std::vector<Reader> readers_;
  std::shared_ptr<DataBridge> bridge_;  // the current database's Datasette
};

}  // namespace fz
