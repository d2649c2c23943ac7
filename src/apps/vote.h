// A secret ballot over numbered choices, with who wrote each choice.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace fz::apps {

// `Vote`: N choices numbered 0 to N-1; one ballot per voter (a new one replaces the old);
// a voter may not vote for a choice they wrote.
class Vote {
 public:
  explicit Vote(int n = 0) : N(n < 0 ? 0 : n) {}

  // Records who wrote a choice.
  void Own(int choice, int64_t owner) { owners_[choice] = owner; }
  // Refused when the choice is outside 0..N-1 or was written by this voter (voter 0 never
  // owns a choice); otherwise the voter's ballot becomes that choice.
  bool Cast(int64_t voter, int choice);
  // Takes back the voter's ballot, if any.
  void Drop(int64_t voter) { ballots_.erase(voter); }
  bool Voted(int64_t voter) const { return ballots_.contains(voter); }
  // The voter's ballot, or -1.
  int Choice(int64_t voter) const;
  int Count() const { return int(ballots_.size()); }
  // The number of ballots for each choice.
  std::vector<int> Counts() const;
  // The choices with the most ballots, in ascending order; none without ballots. Ties give
  // several winners; each game breaks them its own way.
  std::vector<int> Winners() const;

  int N;

 private:
  std::map<int64_t, int> ballots_;  // voter id to choice
  std::map<int, int64_t> owners_;   // choice to the id of who wrote it
};

}  // namespace fz::apps
