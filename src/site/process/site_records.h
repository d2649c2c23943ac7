// The records the application and its site process exchange, and their JSON forms. Reading a
// record checks every member it uses; a wrong type is an error, a missing member its zero.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/picture.h"
#include "media/sub_track.h"
#include "util/json.h"
#include "web/feed_types.h"

namespace fz {

// Sent once, when the site starts.
struct SiteSetup {
  std::string Key;
  std::map<std::string, int> Ports;  // api, rtsp, hls, webrtc
  std::string Tmp;                   // the site's own writable folder
  std::string Canary;                // a file the site must not be able to read
  bool Kept = false;                 // a party file is open
  std::string Pandoc;
  std::string Python;
  bool Stun = false;  // a STUN server is in use
  int MaxViewers = 0;
  std::string StunUrl;  // the one guests get while a STUN server is in use
};

// A change of the state fed to guests; `Do` says which.
struct SiteTell {
  std::string Do;
  std::string Token;
  std::vector<SubTrack> Tracks;  // cues included
  double Position = 0;
  std::vector<ScheduleRow> Rows;
  Json Doc;  // the shared document record, or null
  bool File = false;
  int64_t Page = 0;
  fz::Playing Playing;
  bool On = false;  // "stun": the STUN server is in use
};

// Something that happened in the site: "log", "docAt", "docPages", "turned", "paced",
// "arrived".
struct SiteEvent {
  std::string Kind;
  std::string Text;
  int64_t N = 0;
};

struct SiteKept {
  std::string Name;
  std::string B;
  bool OK = false;
};

struct SitePicture {
  std::string ID;
  std::string Mime;
  std::string B;
  bool OK = false;
};

// A frame grabbed in the application: the PNG and its record, or why there is none.
struct SiteFrame {
  std::string PNG;
  apps::Picture Pic;
  std::string Err;
};

// The tells of each change.
SiteTell plainTell(std::string what);  // "nosubs", "nodoc", "endpace", "stop"
SiteTell subsTell(std::string token, std::vector<SubTrack> tracks);
SiteTell positionTell(std::string token, double seconds);
SiteTell scheduleTell(std::vector<ScheduleRow> rows);
SiteTell playingTell(Playing playing);
SiteTell docTell(Json record);  // the document record of documentRecord()
SiteTell pageTell(int64_t page);

Json toJson(const SiteSetup& setup);
Json toJson(const SiteTell& tell);
Json toJson(const SiteEvent& event);
Json toJson(const SiteKept& kept);
Json toJson(const SitePicture& picture);
Json toJson(const SiteFrame& frame);

// Each gives the record, or leaves `error` set ("bad <member>").
SiteSetup siteSetupFrom(const Json& json, std::string& error);
SiteTell siteTellFrom(const Json& json, std::string& error);
SiteEvent siteEventFrom(const Json& json, std::string& error);
SiteKept siteKeptFrom(const Json& json, std::string& error);
SitePicture sitePictureFrom(const Json& json, std::string& error);
SiteFrame siteFrameFrom(const Json& json, std::string& error);

}  // namespace fz
