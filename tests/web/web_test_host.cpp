// Runs the guest web service for the browser tests: serves on a free port, prints its
// address, and takes the host's state feeds as JSON lines on standard input. The line
// {"do":"stop"} (or the end of the input) stops the service as a leaving host does.
// With "--site PROGRAM" the service runs as the application runs it by default: in a boxed
// site process ("PROGRAM --site"), told of every change; otherwise it runs in this process.
// With "--party FILE" the activities keep their state in that party file.
#include <unistd.h>
#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "apps/registry.h"
#include "site/process/hidden_roles.h"
#include "site/process/site_opening.h"
#include "site/sandbox.h"
#include "store/party.h"
#include "store/party_keeper.h"
#include "store/party_shelf.h"
#include "tools/session_tools.h"
#include "web/web.h"

namespace {

fz::SubTrack trackFrom(const fz::Json& json) {
  fz::SubTrack track{json.value("id", ""),
                     json.value("label", ""),
                     json.value("lang", ""),
                     json.value("default", false),
                     {}};
  for (const auto& cue : json.value("cues", fz::Json::array())) {
    track.Cues.push_back({cue.at(0).get<double>(), cue.at(1).get<double>(), cue.at(2)});
  }
  return track;
}

fz::ScheduleRow rowFrom(const fz::Json& json) {
  fz::ScheduleRow row;
  row.title = json.value("title", "");
  row.duration = json.value("duration", 0);
  if (json.contains("start") && !json["start"].is_null()) row.start = json["start"].get<int64_t>();
  if (json.contains("pages") && !json["pages"].is_null()) row.pages = json["pages"].get<int64_t>();
  row.data = json.value("data", false);
  row.cc = json.value("cc", false);
  return row;
}

// The state change a command line asks for, as the application would tell a site.
fz::SiteTell tellFrom(const fz::Json& command) {
  std::string what = command.value("do", "");
  if (what == "subs") {
    std::vector<fz::SubTrack> tracks;
    for (const auto& track : command["tracks"])
      tracks.push_back(trackFrom(track));
    return fz::subsTell(command.value("token", ""), std::move(tracks));
  }
  if (what == "position")
    return fz::positionTell(command.value("token", ""), command.value("seconds", 0.0));
  if (what == "schedule") {
    std::vector<fz::ScheduleRow> rows;
    for (const auto& row : command["rows"])
      rows.push_back(rowFrom(row));
    return fz::scheduleTell(std::move(rows));
  }
  if (what == "playing")
    return fz::playingTell(fz::Playing{command.value("key", ""), command.value("title", ""),
                                       command.value("paged", false)});
  if (what == "doc") return fz::docTell(command["doc"]);
  if (what == "page") return fz::pageTell(command.value("page", 0));
  return fz::plainTell(what);  // "nosubs", "nodoc", "endpace", "stop"
}

// Applies a tell to an in-process service, as the site process does.
void apply(fz::Web& web, const fz::SiteTell& tell) {
  fz::Chat& chat = web.chat();
  if (tell.Do == "subs") chat.setSubtitles(tell.Token, tell.Tracks);
  if (tell.Do == "nosubs") chat.clearSubtitles();
  if (tell.Do == "position") chat.setPosition(tell.Token, tell.Position);
  if (tell.Do == "schedule") chat.setSchedule(tell.Rows);
  if (tell.Do == "playing") chat.setPlaying(tell.Playing);
  if (tell.Do == "doc") web.documents().SetDocument(fz::documentFrom(tell.Doc));
  if (tell.Do == "page") web.documents().SetPage(tell.Page);
  if (tell.Do == "nodoc") web.documents().ClearDocument();
  if (tell.Do == "endpace") web.documents().EndPace();
  if (tell.Do == "stop") web.stop();
}

// Reads commands until "stop" or the end of the input; `tell` carries each out. The command
// {"do":"kept","name":N} prints "kept " and the state kept in the party file under N ("null"
// when none).
void serveCommands(const std::function<void(const fz::SiteTell&)>& tell,
                   const std::shared_ptr<fz::Party>& party) {
  std::string line;
  while (std::getline(std::cin, line)) {
    fz::Json command = fz::Json::parse(line, nullptr, false);
    if (!command.is_object()) continue;
    if (command.value("do", "") == "kept") {
      std::optional<std::string> kept =
          party ? party->Load(command.value("name", "")) : std::nullopt;
      std::cout << "kept " << (kept ? *kept : "null") << std::endl;
      continue;
    }
    fz::SiteTell change = tellFrom(command);
    if (change.Do == "stop") break;
    tell(change);
    std::cout << "ok " << change.Do << std::endl;
  }
  tell(fz::plainTell("stop"));
  std::cout << "stopped" << std::endl;
}

int runInProcess(fz::WebConfig config, std::shared_ptr<fz::Party> party) {
  if (party) {
    config.shelf = std::make_shared<fz::PartyShelf>(party);
    config.pictureKeeper = std::make_shared<fz::PartyKeeper>(party);
  }
  config.log = [](const std::string& line) { std::cerr << line << "\n"; };
  // The application's paced turn: the next page, or the end of the pace on the last.
  fz::Web* running = nullptr;
  config.documents.paced = [&running] {
    fz::Json shown = running->documents().docJSON()["doc"];
    if (!shown.is_object()) return;
    if (shown["page"] < shown["pages"]) {
      running->documents().SetPage(shown["page"].get<int64_t>() + 1);
    } else {
      running->documents().EndPace();
    }
  };
  auto started = fz::startWeb(std::move(config));
  if (!started.web) {
    std::cerr << started.error << "\n";
    return 1;
  }
  fz::Web& web = *started.web;
  running = &web;
  std::cout << "Web: http://127.0.0.1:" << web.port() << "/" << web.key() << "/" << std::endl;
  serveCommands([&](const fz::SiteTell& tell) { apply(web, tell); }, party);
  return 0;
}

int runInSite(const fz::WebConfig& config, const std::string& program,
              std::shared_ptr<fz::Party> party, bool realTools) {
  std::string error;
  if (!fz::sandboxing()) {
    std::cerr << "this kernel has no Landlock ABI 4: the site can't be boxed\n";
    return 1;
  }
  int listener = fz::listenForGuests(0, error);
  if (listener < 0) {
    std::cerr << error << "\n";
    return 1;
  }
  char folder[] = "/tmp/fz-site-host-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  fz::SiteOpening opening;
  opening.program = program;
  opening.listener = listener;
  opening.tmp = folder;
  opening.key = config.key;
  opening.apiPort = config.media.api;
  opening.hlsPort = config.media.hls;
  opening.webrtcPort = config.media.webrtc;
  opening.maxViewers = config.maxViewers;
  opening.hooks.log = [](const std::string& line) { std::cerr << "site: " << line << "\n"; };
  opening.hooks.party = party;
  opening.hooks.isActivityKind = fz::apps::isActivityKind;
  if (realTools) fz::allowTools(opening);
  // The application's part for the shared document: a guest's turn is shown at once, a paced
  // turn moves on a page or ends the pace on the last (the page is known from the tells).
  std::shared_ptr<fz::SiteProc> site;
  std::atomic<int64_t> page{0}, pages{0};
  opening.hooks.turned = [&](int64_t n) {
    page = n;
    site->tell(fz::pageTell(n));
  };
  opening.hooks.paced = [&] {
    if (page < pages) {
      page = page + 1;
      site->tell(fz::pageTell(page));
    } else {
      site->tell(fz::plainTell("endpace"));
    }
  };
  opening.gone = [](std::shared_ptr<fz::SiteProc>, const std::string& how) {
    std::cerr << "site ended: " << how << "\n";
  };
  site = fz::openSite(std::move(opening), error);
  int result = 1;
  if (!site) {
    std::cerr << "the site did not start: " << error << "\n";
  } else {
    std::cout << "Web: http://127.0.0.1:" << fz::listeningPort(listener) << "/" << config.key << "/"
              << std::endl;
    serveCommands(
        [&](const fz::SiteTell& tell) {
          if (tell.Do == "doc") {
            page = tell.Doc.value("Page", int64_t{0});
            pages = tell.Doc.value("Pages", int64_t{0});
          }
          if (tell.Do == "page") page = tell.Page;
          std::string path = tell.Do == "doc" ? tell.Doc.value("Path", "") : "";
          if (std::string failed = site->tell(tell, path); !failed.empty())
            std::cerr << failed << "\n";
        },
        party);
    site->stop();
    result = 0;
  }
  ::close(listener);
  std::filesystem::remove_all(folder);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> code = fz::runHiddenRole(argc, argv)) return *code;
  fz::WebConfig config;
  config.key = "TestKey_0123456789abcd";
  config.httpPort = 0;
  config.guestFolder = "";  // the built-in copy
  config.isActivityScript = fz::apps::isActivityScript;
  std::string site;
  std::shared_ptr<fz::Party> party;
  bool realTools = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    std::string value = argv[i + 1];
    if (option == "--key") config.key = value;
    if (option == "--max") config.maxViewers = std::stoi(value);
    if (option == "--api") config.media.api = static_cast<uint16_t>(std::stoi(value));
    if (option == "--hls") config.media.hls = static_cast<uint16_t>(std::stoi(value));
    if (option == "--webrtc") config.media.webrtc = static_cast<uint16_t>(std::stoi(value));
    if (option == "--files") config.guestFolder = value;
    if (option == "--site") site = value;
    // A stand-in converter for texts, in this process only: the reading text is the file's
    // bytes, and an empty file has none.
    if (option == "--read-texts" && value == "yes") {
      config.documents.convert = [](const std::string&, const std::string& bytes,
                                    const std::string&, std::chrono::seconds,
                                    const fz::PictureOffer&) {
        return bytes.empty() ? fz::Converted{"", "it has no text"} : fz::Converted{bytes, ""};
      };
    }
    // This build's pandoc and Python, in this process or the site's.
    if (option == "--tools" && value == "real") realTools = true;
    if (option == "--party") {
      auto opened = fz::openParty(value, "");
      if (!opened.party) {
        std::cerr << "the party file did not open: " << opened.error << "\n";
        return 1;
      }
      party = opened.party;
    }
  }
  if (!site.empty()) return runInSite(config, site, std::move(party), realTools);
  if (!realTools) return runInProcess(std::move(config), std::move(party));
  char folder[] = "/tmp/fz-web-host-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  std::shared_ptr<fz::SessionTools> tools = fz::toolsOfThisBuild();
  config.documents.convert = fz::readingConverter(tools, folder);
  config.documents.startData =
      fz::dataStarter(tools, folder, [](const std::string& line) { std::cerr << line << "\n"; });
  int result = runInProcess(std::move(config), std::move(party));
  tools->close();
  std::filesystem::remove_all(folder);
  return result;
}
