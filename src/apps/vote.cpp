/*
 * Keeps one ballot per voter in a map: Cast checks and replaces, Counts tallies per choice, and
 * Winners takes the choices with the highest tally.
 */
#include "apps/vote.h"

#include <algorithm>

namespace fz::apps {

bool Vote::Cast(int64_t voter, int choice) {
  if (choice < 0 || choice >= N) return false;
  // Voter 0 skips the ownership check.
  if (voter != 0) {
    auto owner = owners_.find(choice);
    if (owner != owners_.end() && owner->second == voter) return false;
  }
  ballots_[voter] = choice;
  return true;
}

int Vote::Choice(int64_t voter) const {
  auto ballot = ballots_.find(voter);
  return ballot == ballots_.end() ? -1 : ballot->second;
}

std::vector<int> Vote::Counts() const {
  std::vector<int> counts(size_t(std::max(N, 0)), 0);
  for (const auto& [voter, choice] : ballots_)
    if (choice >= 0 && choice < int(counts.size())) ++counts[size_t(choice)];
  return counts;
}

std::vector<int> Vote::Winners() const {
  std::vector<int> counts = Counts();
  int best = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  std::vector<int> winners;
  // With no ballots the top count is 0, and no choice wins.
  if (best == 0) return winners;
  for (size_t i = 0; i < counts.size(); ++i)
    if (counts[i] == best) winners.push_back(int(i));
  return winners;
}

}  // namespace fz::apps
