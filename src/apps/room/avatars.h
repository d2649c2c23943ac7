// Room: a shared space over the video where each named guest is a dot that walks to where
// they click. Nothing is kept; a dot goes when its guest disconnects.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "apps/activity.h"
#include "apps/kind.h"

namespace fz::apps {

// `avatar`: one guest's dot, its position in fractions of the frame.
struct Avatar {
  int64_t ID = 0;
  std::string Name;
  double X = 0;
  double Y = 0;
};

// {"id", "name", "x", "y"}.
Json toJson(const Avatar& avatar);

class AvatarRoom : public Base {
 public:
  // A newcomer walks in from the left edge at a height between these.
  static constexpr double kEntryTop = 0.2;
  static constexpr double kEntrySpan = 0.6;

  void Left(Room& room, const Viewer& viewer) override;
  void Message(Room& room, const Viewer& viewer, const Msg& msg) override;
  Json View(const Viewer& viewer) override;

 private:
  std::map<int64_t, Avatar> avatars_;  // by viewer id
};

std::unique_ptr<Activity> newRoom(Room& room);
std::vector<Command> roomCommands();

}  // namespace fz::apps
