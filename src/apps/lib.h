// The game toolkit: players and scores, the lobby, turns, timers, secret votes, shuffles
// through the room's generator and the text helpers. Plain data and functions with no
// locking of their own: they are used only inside an activity, under its session's lock.
#pragma once

#include "apps/lobby.h"
#include "apps/players.h"
#include "apps/shuffle.h"
#include "apps/text.h"
#include "apps/timer.h"
#include "apps/turns.h"
#include "apps/vote.h"
