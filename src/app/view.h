// The window's view model, sent to the page as JSON.
#pragma once

#include <string>
#include <vector>

#include "util/json.h"

namespace fz {

struct Row {
  std::string Title;
  std::string Icon;  // "video", "audio", "pdf", "text", "db" or "download"
  std::string Length;
  bool Now = false;
  bool Played = false;
  bool Off = false;
};

struct Slider {
  bool On = false;
  double Min = 0;
  double Max = 0;
  double Value = 0;
  std::string Label;
  bool Pages = false;
};

struct View {
  std::string Play = "play";
  bool PlayOn = false;
  std::string Link = "copy";
  bool LinkOn = false;
  bool LinkPress = false;
  std::string LinkNote;
  std::vector<Row> Rows;
  int64_t Selected = -1;
  Slider slider;
  bool Locked = false;
  bool Sealed = false;
};

void to_json(Json& j, const Row& r);
void to_json(Json& j, const Slider& s);
void to_json(Json& j, const View& v);

}  // namespace fz
