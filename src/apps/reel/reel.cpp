/*
 * Keeps the party's graffiti pages in memory behind one mutex and mirrors them on the shelf as a
 * JSON array on each `Add`. `NewReel` rebuilds them from that array, and `Deck` renders them as
 * slide text with a front-matter header. `ReelViewer` polls `Version` and rebuilds its copy of the
 * deck only when the number moves.
 */
#include "apps/reel/reel.h"

#include <fmt/format.h>

#include <cstdio>
#include <ctime>

#include "apps/text.h"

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
  // An absent member keeps its default value; only a present member of the wrong type rejects the
  // page.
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
  // Past 500 pages the oldest are erased, so 502 pages lose their first two.
  if (pages_.size() > kMaxPages)
    pages_.erase(pages_.begin(), pages_.end() - static_cast<std::ptrdiff_t>(kMaxPages));
  ++version_;
  if (!shelf_) return;
  Json all = Json::array();
  for (const ReelPage& kept : pages_)
    all.push_back(toJson(kept));
  std::string error =
      shelf_->Save("reel", encodeJson(all));
  // A failed save is only logged. The pages stay in memory, and the next `Add` writes them all
  // again.
  if (!error.empty() && log_) log_("Could not keep the graffiti reel: " + error);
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

std::string Reel::Deck() const {
  std::lock_guard lock(mu_);
  std::string deck =
      "---\ntitle: Graffiti Reel\ntheme: midnight\n---\n## :spray-can: Graffiti Reel "
      "{.title}\n\nEvery minute someone drew on the movie: the frame, and what they drew.\n";
  for (const ReelPage& page : pages_) {
    std::string place = clock(page.picture.At);
    // The label is the title and place joined by a comma, or the place alone when the title is
    // empty.
    std::string label = page.picture.Title.empty() ? place : page.picture.Title + ", " + place;
    deck += "\n---\n\n## " + EscapeLine(label) + "\n\n";
    deck += ImageFence(page.picture, "Graffiti at " + label);
    // A page with no names gets no "Drawn by" line, even when its time is known.
    if (page.by.empty()) continue;
    // Names are joined with ", ", so ["x", "y"] becomes "x, y".
    std::string names;
    for (const std::string& name : page.by)
      names += (names.empty() ? "" : ", ") + name;
    std::string when = reelTime(page.when);
    // The time is left off when `reelTime` cannot read it.
    deck += "\n> Drawn by " + EscapeLine(names) + (when.empty() ? "" : ", " + when) + "\n";
  }
  return deck;
}

std::string reelTime(const std::string& rfc3339) {
  int year, month, day, hour, minute, second;
  char rest[32] = {};
  // Fewer than six fields means there is no full date and time. A missing zone leaves `rest`
  // empty, and the zone check below then refuses it.
  if (std::sscanf(rfc3339.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%31s", &year, &month, &day, &hour,
                  &minute, &second, rest) < 6)
    return "";
  std::string zone = rest;
  // Fractional seconds are dropped, so ".250Z" becomes "Z". A fraction with no zone after it
  // empties the zone, which is refused.
  if (!zone.empty() && zone[0] == '.') zone.erase(0, zone.find_first_not_of("0123456789", 1));
  long offset = 0;
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    int h = 0, m = 0;
    if (std::sscanf(zone.c_str() + 1, "%2d:%2d", &h, &m) != 2) return "";
    // "-05:30" gives an offset of -19800 seconds, and "+02:00" gives 7200.
    offset = (zone[0] == '-' ? -1 : 1) * (h * 3600L + m * 60L);
  } else {
    return "";
  }
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  // `timegm` reads the fields as UTC. Subtracting the offset gives the true instant, so a "+02:00"
  // time moves 7200 seconds earlier.
  std::time_t at = timegm(&utc) - offset;
  std::tm local{};
  if (!localtime_r(&at, &local)) return "";
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Hour 0 shows as 12 AM and hour 13 as 1 PM.
  int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  return fmt::format("{} {}, {}:{:02} {}", kMonths[local.tm_mon], local.tm_mday, hour12,
                     local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
}

std::shared_ptr<Reel> NewReel(std::shared_ptr<Shelf> shelf, Logger log) {
  auto reel = std::make_shared<Reel>();
  reel->shelf_ = std::move(shelf);
  reel->log_ = std::move(log);
  if (!reel->shelf_) return reel;
  std::optional<std::string> kept = reel->shelf_->Load("reel");
  if (!kept) return reel;
  Json pages = Json::parse(*kept, nullptr, false);
  if (!pages.is_array()) return reel;
  for (const Json& json : pages) {
    std::optional<ReelPage> page = reelPageFrom(json);
    if (!page) break;
    reel->pages_.push_back(std::move(*page));
  }
  // A shelf array longer than the cap keeps only its newest 500 pages.
  if (reel->pages_.size() > Reel::kMaxPages)
    reel->pages_.erase(reel->pages_.begin(),
                       reel->pages_.end() - static_cast<std::ptrdiff_t>(Reel::kMaxPages));
  return reel;
}

}  // namespace fz::apps
