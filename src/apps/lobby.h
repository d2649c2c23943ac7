// The waiting room in front of a turn-based game: it gathers players, counts down once
// enough are in, and says when the game starts.
//
// A lobby game keeps a phase; while it is "lobby", every command goes to `Message` and every
// tick to `Tick`, and the game starts when either returns true. At the end of a game it goes
// back to "lobby" and calls `Reopen`.
#pragma once

#include "apps/msg.h"
#include "apps/players.h"
#include "apps/room.h"
#include "apps/timer.h"
#include "util/json.h"

namespace fz::apps {

class Lobby {
 public:
  // The lobbies of the games: sketch 2, none, 15 s; tiles 1, 4, 20 s; werewolf 4, 16, 20 s;
  // spies 4, 12, 20 s.
  Lobby(int min, int max, Duration wait) : Min(min), Max(max), Wait(wait) {}

  // The commands "join", "leave" and "start", only while open. True when the game starts
  // now: a joined player said "start" with at least `Min` in. Afterwards, with at least
  // `Min` in, the countdown runs (started now unless it already runs); with fewer, it stops.
  bool Message(Room& room, const Viewer& viewer, const Msg& msg);
  // True when the game starts now: open, the countdown is done and `Min` are in.
  bool Tick(TimePoint now);
  // Open again after a game, without a countdown, keeping only the players still connected.
  void Reopen(Room& room);
  // The viewer left the party: true when they were a player. A countdown stops when fewer
  // than `Min` remain.
  bool Left(const Viewer& viewer);
  // {"players" (`Board`), "min", "max", "left" (countdown seconds), "in" (the viewer has
  // joined), "named" (the viewer has a name)}.
  Json View(const Viewer& viewer, TimePoint now) const;
  // The same from a copy of the part every viewer shares (`View` of no one, built once per
  // change): adds the countdown and what is the viewer's own.
  Json ViewFrom(Json shared, const Viewer& viewer, TimePoint now) const;
  // The view group (`Activity::ViewGroup`) for what `View` shows: a player's own id; for
  // everyone else one group for the named and one for the unnamed.
  int64_t ViewGroup(const Viewer& viewer) const;

  bool Full() const { return Max > 0 && players.Len() >= Max; }

  Players players;
  int Min;        // players needed to start
  int Max;        // most players allowed; 0: no limit
  Duration Wait;  // the countdown once `Min` are in
  bool Open = true;
  Timer timer;

 private:
  // The countdown runs exactly while at least `Min` are in.
  void keepCountdown(TimePoint now);
};

}  // namespace fz::apps
