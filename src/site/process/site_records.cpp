/*
 * Converts the records exchanged between the application and its site process to and from JSON.
 * Each reader builds a Reader over the object and fills the record member by member. It reports
 * the first type mismatch through the shared `error` string and still returns whatever was read.
 * Nested records (tracks, schedule rows, the playing item, a frame's picture) use the same error
 * string, so the first fault anywhere wins. Byte members travel base64-encoded, schedule rows
 * travel as JSON text that is parsed again on arrival, and each tell builder starts from plainTell
 * and sets only the members its kind uses.
 */
#include "site/process/site_records.h"

#include "util/base64.h"

namespace fz {
namespace {

// Reads one member; a member of the wrong type sets `error` (the first one found stays).
class Reader {
 public:
  // A non-object sets "bad record" at once, and every later member lookup yields nothing, so the
  // caller gets a zero record with that error.
  Reader(const Json& json, std::string& error) : json_(json), error_(error) {
    if (!json.is_object() && error_.empty()) error_ = "bad record";
  }

  const Json* member(const char* name) {
    if (!json_.is_object()) return nullptr;
    auto it = json_.find(name);
    // A null member counts as missing, so the output keeps its default instead of being flagged.
    return it == json_.end() || it->is_null() ? nullptr : &*it;
  }

  void text(const char* name, std::string& out) {
    if (const Json* j = member(name))
      j->is_string() ? void(out = j->get<std::string>()) : bad(name);
  }
  void bytes(const char* name, std::string& out) {
    std::string encoded;
    text(name, encoded);
    // An empty or missing string leaves `out` untouched; only text that fails to decode is an
    // error.
    if (encoded.empty()) return;
    std::optional<std::string> decoded = unbase64(encoded);
    decoded ? void(out = std::move(*decoded)) : bad(name);
  }
  void flag(const char* name, bool& out) {
    if (const Json* j = member(name)) j->is_boolean() ? void(out = j->get<bool>()) : bad(name);
  }
  template <typename Int>
  void integer(const char* name, Int& out) {
    if (const Json* j = member(name)) {
      // An integer outside the 32-bit signed range is clamped before the cast, so 5000000000 is
      // stored as 2147483647; a floating value such as 3.0 is rejected rather than truncated.
      if (j->is_number_integer())
        out = static_cast<Int>(std::clamp<int64_t>(j->get<int64_t>(), INT32_MIN, INT32_MAX));
      else
        bad(name);
    }
  }
  void real(const char* name, double& out) {
    // Integers are accepted too, so 2 reads as 2.0.
    if (const Json* j = member(name)) j->is_number() ? void(out = j->get<double>()) : bad(name);
  }
  void bad(const char* name) {
    // Only the first fault is recorded; later ones, including those from nested readers sharing
    // the string, leave it as it is.
    if (error_.empty()) error_ = std::string("bad ") + name;
  }

 private:
  const Json& json_;
  std::string& error_;
};

Json trackWithCues(const SubTrack& track) {
  Json cues = Json::array();
  for (const Cue& cue : track.Cues)
    cues.push_back({cue.Start, cue.End, cue.Text});
  return {{"ID", track.ID},
          {"Label", track.Label},
          {"Lang", track.Lang},
          {"Default", track.Default},
          {"Cues", std::move(cues)}};
}

SubTrack trackFrom(const Json& json, std::string& error) {
  SubTrack track;
  Reader r(json, error);
  r.text("ID", track.ID);
  r.text("Label", track.Label);
  r.text("Lang", track.Lang);
  r.flag("Default", track.Default);
  if (const Json* cues = r.member("Cues")) {
    if (!cues->is_array()) return r.bad("Cues"), track;
    for (const Json& c : *cues) {
      // The first malformed cue ends the list with "bad Cues": cues before it stay in the returned
      // track, and the rest are dropped.
      if (!c.is_array() || c.size() != 3 || !c[0].is_number() || !c[1].is_number() ||
          !c[2].is_string())
        return r.bad("Cues"), track;
      track.Cues.push_back({c[0].get<double>(), c[1].get<double>(), c[2].get<std::string>()});
    }
  }
  return track;
}

ScheduleRow rowFrom(const Json& json, std::string& error) {
  ScheduleRow row;
  Reader r(json, error);
  r.text("title", row.title);
  r.integer("duration", row.duration);
  int64_t value = 0;
  // start and pages are assigned only when their member is present, so an absent one keeps the
  // row's default; the value passes through an int64_t first.
  if (r.member("start")) r.integer("start", value), row.start = value;
  if (r.member("pages")) r.integer("pages", value), row.pages = value;
  r.flag("data", row.data);
  r.flag("cc", row.cc);
  return row;
}

}  // namespace

SiteTell plainTell(std::string what) {
  SiteTell t;
  // Every other member keeps its default, so plainTell("stop") carries empty tracks and rows and a
  // null document.
  t.Do = std::move(what);
  return t;
}

SiteTell subsTell(std::string token, std::vector<SubTrack> tracks) {
  SiteTell t = plainTell("subs");
  t.Token = std::move(token);
  t.Tracks = std::move(tracks);
  return t;
}

SiteTell positionTell(std::string token, double seconds) {
  SiteTell t = plainTell("position");
  t.Token = std::move(token);
  t.Position = seconds;
  return t;
}

SiteTell scheduleTell(std::vector<ScheduleRow> rows) {
  SiteTell t = plainTell("schedule");
  t.Rows = std::move(rows);
  return t;
}

SiteTell docTell(Json record) {
  SiteTell t = plainTell("doc");
  t.Doc = std::move(record);
  return t;
}

SiteTell pageTell(int64_t page) {
  SiteTell t = plainTell("page");
  t.Page = page;
  return t;
}

SiteTell playingTell(Playing playing) {
  SiteTell t = plainTell("playing");
  t.Playing = std::move(playing);
  return t;
}

Json toJson(const SiteSetup& s) {
  return {{"Key", s.Key},         {"Ports", s.Ports},
          {"Tmp", s.Tmp},         {"Canary", s.Canary},
          {"Kept", s.Kept},       {"Pandoc", s.Pandoc},
          {"Python", s.Python},   {"Stun", s.Stun},
          {"StunUrl", s.StunUrl}, {"MaxViewers", s.MaxViewers}};
}

SiteSetup siteSetupFrom(const Json& json, std::string& error) {
  SiteSetup s;
  Reader r(json, error);
  r.text("Key", s.Key);
  if (const Json* ports = r.member("Ports")) {
    if (!ports->is_object()) {
      r.bad("Ports");
    } else {
      for (auto& [name, port] : ports->items()) {
        // A port that isn't an integer or lies outside 1..65535 sets "bad Ports" and is left out,
        // but the other entries are still copied.
        if (!port.is_number_integer() || port.get<int64_t>() < 1 || port.get<int64_t>() > 65535)
          r.bad("Ports");
        else
          s.Ports[name] = port.get<int>();
      }
    }
  }
  r.text("Tmp", s.Tmp);
  r.text("Canary", s.Canary);
  r.flag("Kept", s.Kept);
  r.text("Pandoc", s.Pandoc);
  r.text("Python", s.Python);
  r.flag("Stun", s.Stun);
  r.text("StunUrl", s.StunUrl);
  r.integer("MaxViewers", s.MaxViewers);
  return s;
}

Json toJson(const SiteTell& t) {
  Json tracks = Json::array();
  for (const SubTrack& track : t.Tracks)
    tracks.push_back(trackWithCues(track));
  // Schedule rows travel as the JSON text guests get.
  Json rows = Json::array();
  for (const ScheduleRow& row : t.Rows)
    rows.push_back(scheduleRowJson(row).dump());
  // Every member is written whatever `Do` is, so the receiver sees defaults for the members a tell
  // doesn't use.
  return {
      {"Do", t.Do},
      {"Token", t.Token},
      {"Tracks", std::move(tracks)},
      {"Position", t.Position},
      {"Rows", std::move(rows)},
      {"Doc", t.Doc},
      {"File", t.File},
      {"Page", t.Page},
      {"Playing", {{"Key", t.Playing.key}, {"Title", t.Playing.title}, {"Paged", t.Playing.paged}}},
      {"On", t.On}};
}

SiteTell siteTellFrom(const Json& json, std::string& error) {
  SiteTell t;
  Reader r(json, error);
  r.text("Do", t.Do);
  r.text("Token", t.Token);
  if (const Json* tracks = r.member("Tracks")) {
    if (!tracks->is_array())
      r.bad("Tracks");
    else
      for (const Json& track : *tracks)
        t.Tracks.push_back(trackFrom(track, error));
  }
  r.real("Position", t.Position);
  if (const Json* rows = r.member("Rows")) {
    if (!rows->is_array())
      r.bad("Rows");
    else
      for (const Json& text : *rows) {
        // A row that isn't a string, or whose text doesn't parse to an object, ends the list with
        // "bad Rows". Parsing runs without exceptions, so bad JSON gives a discarded value that
        // fails is_object() instead of throwing.
        Json row = text.is_string() ? Json::parse(text.get<std::string>(), nullptr, false) : Json();
        if (!row.is_object()) {
          r.bad("Rows");
          break;
        }
        t.Rows.push_back(rowFrom(row, error));
      }
  }
  // The document record is copied as is, without checks; a missing or null member leaves Doc null.
  if (const Json* doc = r.member("Doc")) t.Doc = *doc;
  r.flag("File", t.File);
  r.integer("Page", t.Page);
  if (const Json* playing = r.member("Playing")) {
    // A second Reader over the nested object; a non-object Playing reports "bad record" through
    // the shared error, not "bad Playing".
    Reader p(*playing, error);
    p.text("Key", t.Playing.key);
    p.text("Title", t.Playing.title);
    p.flag("Paged", t.Playing.paged);
  }
  r.flag("On", t.On);
  return t;
}

Json toJson(const SiteEvent& e) {
  return {{"Kind", e.Kind}, {"Text", e.Text}, {"N", e.N}};
}

SiteEvent siteEventFrom(const Json& json, std::string& error) {
  SiteEvent e;
  Reader r(json, error);
  r.text("Kind", e.Kind);
  r.text("Text", e.Text);
  r.integer("N", e.N);
  return e;
}

Json toJson(const SiteKept& k) {
  // The bytes go out base64-encoded, and siteKeptFrom decodes them through Reader::bytes.
  return {{"Name", k.Name}, {"B", base64(k.B)}, {"OK", k.OK}};
}

SiteKept siteKeptFrom(const Json& json, std::string& error) {
  SiteKept k;
  Reader r(json, error);
  r.text("Name", k.Name);
  r.bytes("B", k.B);
  r.flag("OK", k.OK);
  return k;
}

Json toJson(const SitePicture& p) {
  return {{"ID", p.ID}, {"Mime", p.Mime}, {"B", base64(p.B)}, {"OK", p.OK}};
}

SitePicture sitePictureFrom(const Json& json, std::string& error) {
  SitePicture p;
  Reader r(json, error);
  r.text("ID", p.ID);
  r.text("Mime", p.Mime);
  r.bytes("B", p.B);
  r.flag("OK", p.OK);
  return p;
}

Json toJson(const SiteFrame& f) {
  return {{"PNG", base64(f.PNG)},
          {"Pic",
           {{"Ref", f.Pic.Ref},
            {"W", f.Pic.W},
            {"H", f.Pic.H},
            {"At", f.Pic.At},
            {"Title", f.Pic.Title}}},
          {"Err", f.Err}};
}

SiteFrame siteFrameFrom(const Json& json, std::string& error) {
  SiteFrame f;
  Reader r(json, error);
  r.bytes("PNG", f.PNG);
  // As with Playing, a non-object Pic reports "bad record" rather than "bad Pic".
  if (const Json* pic = r.member("Pic")) {
    Reader p(*pic, error);
    p.text("Ref", f.Pic.Ref);
    p.integer("W", f.Pic.W);
    p.integer("H", f.Pic.H);
    p.real("At", f.Pic.At);
    p.text("Title", f.Pic.Title);
  }
  r.text("Err", f.Err);
  return f;
}

}  // namespace fz
