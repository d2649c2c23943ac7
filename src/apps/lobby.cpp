/*
 * Drives a lobby from commands and ticks. Joins and leaves change the Players set, and
 * keepCountdown keeps the timer running only while at least Min are in. A start command from a
 * joined player, or a finished timer, closes the lobby and clears the timer.
 */
#include "apps/lobby.h"

#include <algorithm>

namespace fz::apps {

bool Lobby::Message(Room& room, const Viewer& viewer, const Msg& msg) {
  if (!Open) return false;
  std::string kind = msg.Kind();
  if (kind == "join") {
    // A join is refused when the lobby is full or Add fails; the room is told only when the set
    // changed.
    if (!players.Has(viewer.id) && !Full() && players.Add(viewer)) room.Changed();
  } else if (kind == "leave") {
    if (players.Remove(viewer.id)) room.Changed();
  } else if (kind == "start") {
    if (players.Has(viewer.id) && players.Len() >= Min) {
      Open = false;
      timer.Clear();
      return true;
    }
  }
  // Reached after a join, a leave, a refused start or any other word, so the countdown always
  // follows the current count.
  keepCountdown(room.now());
  return false;
}

bool Lobby::Tick(TimePoint now) {
  if (!Open || !timer.Done(now) || players.Len() < Min) return false;
  Open = false;
  timer.Clear();
  return true;
}

void Lobby::Reopen(Room& room) {
  Open = true;
  timer.Clear();
  // Players who are no longer among the room's viewers are dropped; the others keep their place.
  std::vector<Viewer> here = room.Viewers();
  for (int64_t id : players.IDs()) {
    bool connected =
        std::any_of(here.begin(), here.end(), [&](const Viewer& v) { return v.id == id; });
    if (!connected) players.Remove(id);
  }
}

bool Lobby::Left(const Viewer& viewer) {
  if (!players.Remove(viewer.id)) return false;
  if (players.Len() < Min) timer.Clear();
  return true;
}

Json Lobby::View(const Viewer& viewer, TimePoint now) const {
  return Json{{"players", toJson(players.Board())},
              {"min", Min},
              {"max", Max},
              {"left", timer.Left(now)},
              {"in", players.Has(viewer.id)},
              {"named", !viewer.name.empty()}};
}

Json Lobby::ViewFrom(Json shared, const Viewer& viewer, TimePoint now) const {
  shared["left"] = timer.Left(now);
  shared["in"] = players.Has(viewer.id);
  shared["named"] = !viewer.name.empty();
  return shared;
}

int64_t Lobby::ViewGroup(const Viewer& viewer) const {
  if (players.Has(viewer.id)) return viewer.id;
  // Example: a non-player gets -1 when unnamed and -2 when named, while each player gets their own
  // id.
  return viewer.name.empty() ? -1 : -2;
}

void Lobby::keepCountdown(TimePoint now) {
  if (players.Len() < Min)
    timer.Clear();
  else if (!timer.Running())
    timer.Set(Wait, now);
}

}  // namespace fz::apps
