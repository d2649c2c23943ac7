#include "apps/room/avatars.h"

namespace fz::apps {

Json toJson(const Avatar& avatar) {
  return Json{{"id", avatar.ID}, {"name", avatar.Name}, {"x", avatar.X}, {"y", avatar.Y}};
}

void AvatarRoom::Message(Room& room, const Viewer& viewer, const Msg& msg) {
  if (msg.Kind() != "go" || viewer.name.empty()) return;
  std::optional<double> x = msg.Num("x", 0, 1), y = msg.Num("y", 0, 1);
  if (!x || !y) return;
  Avatar& avatar = avatars_[viewer.id];
  bool arriving = avatar.Name.empty();
  avatar = Avatar{viewer.id, viewer.name, *x, *y};
  Json event{{"kind", "avatar"}, {"avatar", toJson(avatar)}};
  if (arriving) event["from"] = Json::array({0, kEntryTop + kEntrySpan * room.Rand.fraction()});
  // Pages walk each dot to its place; the views stay as they are.
  room.All(std::move(event));
}

void AvatarRoom::Left(Room& room, const Viewer& viewer) {
  if (avatars_.erase(viewer.id) == 0) return;
  // "id" routes the event to this window; "who" says whose dot goes.
  room.All(Json{{"kind", "gone"}, {"who", viewer.id}});
}

Json AvatarRoom::View(const Viewer&) {
  Json list = Json::array();
  for (const auto& [id, avatar] : avatars_)
    list.push_back(toJson(avatar));
  return Json{{"avatars", std::move(list)}};
}

std::unique_ptr<Activity> newRoom(Room&) {
  return std::make_unique<AvatarRoom>();
}

std::vector<Command> roomCommands() {
  return {{"room", "go", {{"x", "num", 0, 1, 0}, {"y", "num", 0, 1, 0}}}};
}

}  // namespace fz::apps
