// The document shown to guests: the host keeps its own record, feeds the guest service in
// this process or tells the site process, and checks what comes back before the application
// hears of it.
#include "host/host.h"
#include "site/process/site_records.h"

namespace fz {

void Host::SetDocument(Document doc) {
  prepareDocument(doc);
  doc.file = nullptr;
  {
    std::lock_guard lock(mu_);
    doc_ = doc;
  }
  tellSite(docTell(documentRecord(doc, 0)), doc.Path);
  if (auto w = web()) w->documents().SetDocument(std::move(doc));
}

void Host::SetPage(int64_t page) {
  tellSite(pageTell(page));
  {
    std::lock_guard lock(mu_);
    if (doc_) doc_->Page = page;
  }
  if (auto w = web()) w->documents().SetPage(page);
}

void Host::ClearDocument() {
  tellSite(plainTell("nodoc"));
  {
    std::lock_guard lock(mu_);
    doc_.reset();
  }
  if (auto w = web()) w->documents().ClearDocument();
}

void Host::EndPace() {
  tellSite(plainTell("endpace"));
  if (auto w = web()) w->documents().EndPace();
}

void Host::docTurned(int64_t page) {
  {
    std::lock_guard lock(mu_);
    if (!doc_ || !pageFits(*doc_, page)) return;
  }
  // The application shows the page when it listens; without it the page moves at once.
  if (Turned) {
    Turned(page);
  } else {
    SetPage(page);
  }
}

void Host::docCounted(int64_t pages) {
  {
    std::lock_guard lock(mu_);
    if (!doc_ || !pageCountFits(*doc_, pages)) return;
    doc_->Pages = pages;
    doc_->Page = std::clamp<int64_t>(doc_->Page, 1, pages);
  }
  if (DocPages) DocPages(pages);
}

void Host::docMoved(const std::string& place) {
  {
    std::lock_guard lock(mu_);
    if (!doc_ || !placeFits(*doc_, place)) return;
    doc_->At = place;
  }
  if (DocAt) DocAt(place);
}

DocumentCalls Host::documentCalls() {
  DocumentCalls calls;
  calls.turned = [this](int64_t page) { docTurned(page); };
  calls.docPages = [this](int64_t pages) { docCounted(pages); };
  calls.docAt = [this](const std::string& place) { docMoved(place); };
  calls.paced = [this] {
    if (Paced) Paced();
  };
  return calls;
}

}  // namespace fz
