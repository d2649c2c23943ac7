// The shared document: the record the host keeps of the one document shown to guests, its
// forms on the wire (the record between processes, the guests' "doc" message), and the words
// the chat lines use for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/json.h"
#include "web/open_file.h"

namespace fz {

struct Document {
  std::string Token;  // identifies this showing
  std::string Path;   // the file on the host's computer (in the site: its last element)
  std::string Title;
  std::string Kind;  // "pdf", "text" or "db"
  int64_t Pages = 0;
  int64_t Page = 0;
  std::string At;  // db: the location shown, beginning with "/"
  bool Back = false;
  std::vector<std::string> trail;  // db: earlier locations, newest last
  std::string App;                 // text: "write", "sheet" or "deck"
  bool Ready = false;              // text: the reading text is ready
  std::string Error;               // text: why it could not be read
  std::string text;                // text: the reading text
  std::shared_ptr<OpenFile> file;  // the file handed over by the parent process, if any
};

// A text has at most this many pages.
inline constexpr int64_t kMaxDocumentPages = 100000;

// At most this many earlier database locations are kept.
inline constexpr size_t kTrailLength = 100;

// A text document's viewer by its extension: "sheet", "deck" or "write".
std::string viewerOf(const std::string& path);

// Not a database, and its page count is known.
bool paged(const Document& doc);

// "slide" for a deck, else "page".
std::string pageWord(const Document& doc);

// "off", "a page a minute", "a page every 5 minutes", "a page every 90 seconds".
std::string paceWords(int64_t seconds, const std::string& word);

// Whether a database location stays inside the database's own pages once a browser resolves
// it: a path from "/", with no "." or ".." step (escaped or not), no backslash and no second
// leading slash.
bool safePlace(const std::string& at);

// What a guest service reports may change in a document the host shows: a page of a paged
// document; the page count of a text (1 to 100,000); the place of a database (a safe one).
bool pageFits(const Document& doc, int64_t page);
bool pageCountFits(const Document& doc, int64_t pages);
bool placeFits(const Document& doc, const std::string& place);

// Whether `seconds` is one of the paces guests may choose (0 is no pace).
bool allowedPace(int64_t seconds);

// Readies a record to be shown: a database opens at "/" unless it was left somewhere other
// than a single row or a query; a text gets its viewer from its path (a record that came
// without its path keeps the viewer it came with).
void prepareDocument(Document& doc);

// The guests' form of the record, with the host's pace.
Json guestDocument(const Document& doc, int64_t pace);

// The record as it travels to the site process (`Path` as given).
Json documentRecord(const Document& doc, int64_t pace);
// The record as it came from the parent process; fields that are missing or of the wrong type
// keep their defaults.
Document documentFrom(const Json& record);

}  // namespace fz
