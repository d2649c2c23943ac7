// Runs the guest web service for the browser tests: serves on a free port, prints its
// address, and takes the host's state feeds as JSON lines on standard input. The line
// {"do":"stop"} (or the end of the input) stops the service as a leaving host does.
#include <cstdio>
#include <iostream>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  fz::WebConfig config;
  config.key = "TestKey_0123456789abcd";
  config.httpPort = 0;
  config.guestFolder = "";  // the built-in copy
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    std::string value = argv[i + 1];
    if (option == "--key") config.key = value;
    if (option == "--max") config.maxViewers = std::stoi(value);
    if (option == "--api") config.media.api = static_cast<uint16_t>(std::stoi(value));
    if (option == "--hls") config.media.hls = static_cast<uint16_t>(std::stoi(value));
    if (option == "--webrtc") config.media.webrtc = static_cast<uint16_t>(std::stoi(value));
    if (option == "--files") config.guestFolder = value;
  }
  config.log = [](const std::string& line) { std::cerr << line << "\n"; };
  auto started = fz::startWeb(std::move(config));
  if (!started.web) {
    std::cerr << started.error << "\n";
    return 1;
  }
  fz::Web& web = *started.web;
  std::cout << "Web: http://127.0.0.1:" << web.port() << "/" << web.key() << "/" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    fz::Json command = fz::Json::parse(line, nullptr, false);
    if (!command.is_object()) continue;
    std::string what = command.value("do", "");
    if (what == "stop") break;
    if (what == "subs") {
      std::vector<fz::SubTrack> tracks;
      for (const auto& track : command["tracks"])
        tracks.push_back(trackFrom(track));
      web.chat().setSubtitles(command.value("token", ""), std::move(tracks));
    } else if (what == "nosubs") {
      web.chat().clearSubtitles();
    } else if (what == "position") {
      web.chat().setPosition(command.value("token", ""), command.value("seconds", 0.0));
    } else if (what == "schedule") {
      std::vector<fz::ScheduleRow> rows;
      for (const auto& row : command["rows"])
        rows.push_back(rowFrom(row));
      web.chat().setSchedule(std::move(rows));
    } else if (what == "say") {
      web.chat().say(fz::Json{{"type", "system"}, {"text", command.value("text", "")}});
    }
    std::cout << "ok " << what << std::endl;
  }
  web.stop();
  std::cout << "stopped" << std::endl;
  return 0;
}
