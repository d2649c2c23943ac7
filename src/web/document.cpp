/*
 * Holds the rules and conversions for the shared document record: which pages, page counts, places
 * and paces a guest may report, how a pace is worded, and the record's JSON shapes. documentFrom
 * reads the capitalised record, and prepareDocument normalises a record before it is shown.
 * guestDocument and documentRecord write the record back out; documentRecord uses the same keys
 * documentFrom reads. None of these functions touch shared state.
 */
#include "web/document.h"

#include <algorithm>
#include <array>

#include "media/kinds.h"
#include "web/path_segments.h"

namespace fz {

namespace {

// The paces guests may choose, in seconds; allowedPace accepts exactly these twelve values, 0
// meaning no pace.
constexpr std::array<int64_t, 12> kPaces = {0, 300, 180, 120, 90, 60, 45, 30, 20, 15, 10, 5};

// Copies record[key] into `into` only when the member exists with the matching JSON type. That
// type is a string, a boolean, or an integer for any other T. A missing or mistyped member
// therefore leaves the default untouched.
template <typename T>
void take(const Json& record, const char* key, T& into) {
  auto it = record.find(key);
  if (it == record.end()) return;
  if constexpr (std::is_same_v<T, std::string>) {
    if (it->is_string()) into = it->template get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (it->is_boolean()) into = it->template get<bool>();
  } else {
    if (it->is_number_integer()) into = it->template get<int64_t>();
  }
}

}  // namespace

// Any other extension, including none, gets "write".
std::string viewerOf(const std::string& path) {
  std::string e = ext(path);
  if (e == ".csv" || e == ".tsv" || e == ".xlsx") return "sheet";
  if (e == ".pptx") return "deck";
  return "write";
}

bool paged(const Document& doc) {
  return doc.Kind != "db" && doc.Pages > 0;
}

std::string pageWord(const Document& doc) {
  return doc.App == "deck" ? "slide" : "page";
}

// Worked: 60 gives "a page a minute"; 300 gives "a page every 5 minutes"; 90 is not whole minutes
// and 120 is the least value put in minutes, so 90 gives "a page every 90 seconds".
std::string paceWords(int64_t seconds, const std::string& word) {
  if (seconds == 0) return "off";
  if (seconds == 60) return "a " + word + " a minute";
  if (seconds % 60 == 0 && seconds >= 120)
    return "a " + word + " every " + std::to_string(seconds / 60) + " minutes";
  return "a " + word + " every " + std::to_string(seconds) + " seconds";
}

// The raw text is checked first, then the percent-decoded path, so %2e%2e or %5c cannot hide a dot
// step or a backslash. The query and fragment are cut off before decoding.
bool safePlace(const std::string& at) {
  if (!at.starts_with("/") || at.starts_with("//")) return false;
  if (at.find('\\') != std::string::npos) return false;
  std::string_view path(at);
  path = path.substr(0, path.find_first_of("?#"));
  auto decoded = percentDecode(path);
  if (!decoded || decoded->find('\\') != std::string::npos) return false;
  std::string_view rest(*decoded);
  // Each turn drops one slash and the step after it. "/a/./b" fails at ".", while "/a//b" passes
  // with an empty step, and "/" alone passes.
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the slash
    std::string_view step = rest.substr(0, rest.find('/'));
    if (step == "." || step == "..") return false;
    rest.remove_prefix(step.size());
  }
  return true;
}

// A database, or a text whose page count is still 0, rejects every page.
bool pageFits(const Document& doc, int64_t page) {
  return paged(doc) && page >= 1 && page <= doc.Pages;
}

// Only a text may report a page count; for a PDF any number is rejected.
bool pageCountFits(const Document& doc, int64_t pages) {
  return doc.Kind == "text" && pages >= 1 && pages <= kMaxDocumentPages;
}

bool placeFits(const Document& doc, const std::string& place) {
  return doc.Kind == "db" && safePlace(place);
}

bool allowedPace(int64_t seconds) {
  return std::find(kPaces.begin(), kPaces.end(), seconds) != kPaces.end();
}

// A database with no place, or left on a single row (/t/...) or a query (/sql...), reopens at the
// top; any other place is kept. A text takes its viewer from its path, unless the path is empty
// and a viewer is already set.
void prepareDocument(Document& doc) {
  if (doc.Kind == "db" &&
      (doc.At.empty() || doc.At.starts_with("/t/") || doc.At.starts_with("/sql")))
    doc.At = "/";
  if (doc.Kind == "text" && (!doc.Path.empty() || doc.App.empty())) doc.App = viewerOf(doc.Path);
}

// app, ready and error appear only when set, so guests find them absent rather than empty or
// false; pace comes from the caller, not the record.
Json guestDocument(const Document& doc, int64_t pace) {
  Json j{{"token", doc.Token}, {"title", doc.Title}, {"kind", doc.Kind}, {"pages", doc.Pages},
         {"page", doc.Page},   {"at", doc.At},       {"back", doc.Back}, {"pace", pace}};
  if (!doc.App.empty()) j["app"] = doc.App;
  if (doc.Ready) j["ready"] = true;
  if (!doc.Error.empty()) j["error"] = doc.Error;
  return j;
}

// Every field is written, empty or not, under the keys documentFrom reads; trail, text and file
// are not carried.
Json documentRecord(const Document& doc, int64_t pace) {
  return Json{{"Token", doc.Token}, {"Path", doc.Path}, {"Title", doc.Title}, {"Kind", doc.Kind},
              {"Pages", doc.Pages}, {"Page", doc.Page}, {"At", doc.At},       {"Back", doc.Back},
              {"Pace", pace},       {"App", doc.App},   {"Ready", doc.Ready}, {"Error", doc.Error}};
}

Document documentFrom(const Json& record) {
  Document doc;
  // A non-object such as null yields a default Document with an empty Kind.
  if (!record.is_object()) return doc;
  take(record, "Token", doc.Token);
  take(record, "Path", doc.Path);
  take(record, "Title", doc.Title);
  take(record, "Kind", doc.Kind);
  take(record, "Pages", doc.Pages);
  take(record, "Page", doc.Page);
  take(record, "At", doc.At);
  take(record, "Back", doc.Back);
  take(record, "App", doc.App);
  take(record, "Ready", doc.Ready);
  take(record, "Error", doc.Error);
  return doc;
}

}  // namespace fz
