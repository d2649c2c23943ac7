/*
 * Holds the party's graffiti pages behind a mutex and mirrors them on the shelf as one JSON array.
 * `Add` appends a page, trims to the newest `kMaxPages` and writes the whole array again.
 * `NewReel` rebuilds the reel from that array through `reelPageFrom`. `Version` lets readers
 * notice additions without copying pages.
 */
#include "apps/reel.h"

namespace fz::apps {

Json toJson(const ReelPage& page) {
  Json json = toJson(page.picture);
  json["when"] = page.when;
  json["by"] = page.by;
  return json;
}

std::optional<ReelPage> reelPageFrom(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  ReelPage page;
  // An absent member leaves its default, so a page saved without `"title"` or `"at"` still loads.
  // A present member of the wrong type rejects the whole page.
  auto text = [&](const char* name, std::string& out) {
    auto it = json.find(name);
    if (it == json.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  auto whole = [&](const char* name, int64_t& out) {
    auto it = json.find(name);
    if (it == json.end()) return true;
    if (!it->is_number_integer()) return false;
    out = it->get<int64_t>();
    return true;
  };
  if (!text("ref", page.picture.Ref) || !whole("w", page.picture.W) ||
      !whole("h", page.picture.H) || !text("title", page.picture.Title) || !text("when", page.when))
    return std::nullopt;
  if (auto at = json.find("at"); at != json.end()) {
    if (!at->is_number()) return std::nullopt;
    page.picture.At = at->get<double>();
  }
  // A null or absent `"by"` gives an empty list of names.
  if (auto by = json.find("by"); by != json.end() && !by->is_null()) {
    if (!by->is_array()) return std::nullopt;
    for (const Json& name : *by) {
      if (!name.is_string()) return std::nullopt;
      page.by.push_back(name.get<std::string>());
    }
  }
  return page;
}

void Reel::Add(ReelPage page) {
  std::lock_guard lock(mu_);
  pages_.push_back(std::move(page));
  // With 501 pages, the erase drops the oldest one and keeps the last 500.
  if (pages_.size() > kMaxPages)
    pages_.erase(pages_.begin(), pages_.end() - static_cast<std::ptrdiff_t>(kMaxPages));
  ++version_;
  if (!shelf_) return;
  // Every kept page is written each time, so the shelf always holds the trimmed list and not just
  // the new page.
  Json all = Json::array();
  for (const ReelPage& kept : pages_)
    all.push_back(toJson(kept));
  shelf_->Save("reel", all.dump());
}

int64_t Reel::Version() const {
  std::lock_guard lock(mu_);
  return version_;
}

std::vector<std::string> Reel::Refs() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> refs;
  for (const ReelPage& page : pages_)
    refs.push_back(page.picture.Ref);
  return refs;
}

std::vector<ReelPage> Reel::Pages() const {
  std::lock_guard lock(mu_);
  return pages_;
}

std::shared_ptr<Reel> NewReel(std::shared_ptr<Shelf> shelf) {
  auto reel = std::make_shared<Reel>();
  reel->shelf_ = std::move(shelf);
  if (!reel->shelf_) return reel;
  std::optional<std::string> kept = reel->shelf_->Load("reel");
  if (!kept) return reel;
  Json pages = Json::parse(*kept, nullptr, false);
  if (!pages.is_array()) return reel;
  for (const Json& json : pages) {
    std::optional<ReelPage> page = reelPageFrom(json);
    // Decoding stops at the first bad page. Pages before it are kept, and everything after it is
    // dropped.
    if (!page) break;
    reel->pages_.push_back(std::move(*page));
  }
  // A shelf array longer than the cap keeps only its newest pages.
  if (reel->pages_.size() > Reel::kMaxPages)
    reel->pages_.erase(reel->pages_.begin(),
                       reel->pages_.end() - static_cast<std::ptrdiff_t>(Reel::kMaxPages));
  return reel;
}

}  // namespace fz::apps
