/*
 * Turns the view model into the JSON object the page reads, one key per field; the View overload
 * serialises its rows and slider through the Row and Slider overloads.
 */
#include "app/view.h"

namespace fz {

void to_json(Json& j, const Row& r) {
  j = Json::object();
  j["title"] = r.Title;
  j["icon"] = r.Icon;
  j["length"] = r.Length;
  j["now"] = r.Now;
  j["played"] = r.Played;
  j["off"] = r.Off;
}

void to_json(Json& j, const Slider& s) {
  j = Json::object();
  j["on"] = s.On;
  j["min"] = s.Min;
  j["max"] = s.Max;
  j["value"] = s.Value;
  j["label"] = s.Label;
  j["pages"] = s.Pages;
}

void to_json(Json& j, const View& v) {
  j = Json::object();
  j["play"] = v.Play;
  j["playOn"] = v.PlayOn;
  j["link"] = v.Link;
  j["linkOn"] = v.LinkOn;
  j["linkPress"] = v.LinkPress;
  j["linkNote"] = v.LinkNote;
  j["rows"] = v.Rows;
  // Keeps "rows" a JSON array even when there are no rows.
  if (v.Rows.empty()) j["rows"] = Json::array();
  j["selected"] = v.Selected;
  j["slider"] = v.slider;
  j["locked"] = v.Locked;
  j["sealed"] = v.Sealed;
}

}  // namespace fz
