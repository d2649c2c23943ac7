// A room for one game under test: a fixed seed, a clock the test moves, a recording chat, and
// a stand-in movie whose subtitles, position and playing item the test sets. The game is made
// on this room directly, so that every draw replays from the seed.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/activity.h"
#include "apps/fakes.h"
#include "apps/movie.h"
#include "apps/room.h"
#include "apps/session.h"

namespace fz::apps::test {

class StubMovie : public Movie {
 public:
  Frame frame() override { return {{}, {}, "no movie is playing"}; }
  Kept keep(const std::string&, const std::string&) override { return {{}, "no picture store"}; }
  std::vector<Line> Lines() override { return lines; }
  Playing playing() override { return now; }
  std::optional<double> Position() override { return position; }
  void Say(const std::string& text, int64_t page) override {
    said.push_back(text);
    saidPages.push_back(page);
  }

  std::vector<Line> lines;
  Playing now;
  std::optional<double> position;
  std::vector<std::string> said;
  std::vector<int64_t> saidPages;  // the page each line links to; 0 for none
};

// A command as a guest's page sends it.
inline Msg command(const std::string& kind, Json fields = Json::object()) {
  fields["type"] = "app";
  fields["id"] = 1;
  fields["kind"] = kind;
  return Msg(fields);
}

class GameRoom {
 public:
  explicit GameRoom(uint64_t seed = 1, bool withMovie = false)
      : movie(withMovie ? std::make_shared<StubMovie>() : nullptr),
        room(1, Pcg(seed, 7), env(movie, clock), chat.send(), chat.viewers()) {}

  // Moves the clock in the session's steps, ticking the game at each.
  void wait(Activity& game, std::chrono::milliseconds span) {
    for (std::chrono::milliseconds done{0}; done < span; done += Session::kTickEvery) {
      clock.advance(Session::kTickEvery);
      game.Tick(room, clock.now());
    }
  }
  // The events sent so far with this "kind", to anyone.
  std::vector<Sent> events(const std::string& kind) const {
    return chat.matching(ofType("app", kind));
  }

  FakeChat chat;
  FakeClock clock;
  std::shared_ptr<StubMovie> movie;
  Room room;

 private:
  static Env env(const std::shared_ptr<StubMovie>& movie, FakeClock& clock) {
    Env made;
    made.movie = movie;
    made.now = clock.fn();
    return made;
  }
};

}  // namespace fz::apps::test
