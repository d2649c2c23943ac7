/*
 * Keeps the forty Blanks prompts, each with "___" where an answer goes, in one compile-time array.
 * prompts returns a reference to that array instead of a copy, and Blanks copies its views into a
 * deque that it shuffles once and then rotates.
 */
#include "apps/blanks/prompts.h"

namespace fz::apps::blanks {

const std::array<std::string_view, kPrompts>& prompts() {
  // The array has static storage, so the views Blanks holds in order_ stay valid for the life of
  // the program.
  static constexpr std::array<std::string_view, kPrompts> all = {
      "The real reason the movie is so long: ___.",
      "The sequel nobody asked for: ___ 2.",
      "What the villain should have done instead: ___.",
      "The snack that would ruin this movie: ___.",
      "A terrible name for a boat: ___.",
      "The worst thing to whisper during a movie: ___.",
      "My secret talent is ___.",
      "The trailer left out the part with ___.",
      "Coming soon to a theater near you: ___: The Musical.",
      "What the hero keeps in their pocket: ___.",
      "The least helpful superpower: ___.",
      "The director's cut adds forty minutes of ___.",
      "An unexpected guest star: ___.",
      "What the dog was thinking the whole time: ___.",
      "The most suspicious thing to find in a fridge: ___.",
      "A theme park ride based on this movie would mostly be ___.",
      "The movie's original title, before they changed it: ___.",
      "What's really in the briefcase: ___.",
      "Nobody tells you that adulthood is mostly ___.",
      "The award this movie deserves: Best ___.",
      "A bad thing to say at the end of a first date: ___.",
      "The plot twist: it was ___ all along.",
      "What I'd bring to a desert island: ___.",
      "The next big diet trend: only eating ___.",
      "A ringtone that would get you kicked out of the theater: ___.",
      "What the sidekick does on their day off: ___.",
      "A name for a band made of everyone watching: ___.",
      "The reason the lights flickered: ___.",
      "An inspirational poster that just says ___.",
      "If this movie were a smell, it would be ___.",
      "The worst thing to hear from a pilot: ___.",
      "The one thing that would have fixed the ending: ___.",
      "A fortune cookie that says ___.",
      "What the robot really wants: ___.",
      "The house rule everyone breaks: ___.",
      "A new holiday that celebrates ___.",
      "The emergency kit is just ___.",
      "What the narrator didn't tell us: ___.",
      "The perfect weapon against zombies: ___.",
      "The museum's newest exhibit: ___.",
  };
  return all;
}

}  // namespace fz::apps::blanks
