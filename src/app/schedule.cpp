/*
 * Builds the guests' schedule from the queue and sends it to the host only when guests would see a
 * change. scheduleRows walks the queue from the playhead, projecting each start from the previous
 * one. App::schedule derives the current entry's start from the player's phase. sendSchedule
 * compares a fingerprint of the rows against the last one sent, so repeated calls with no visible
 * change send nothing.
 */
#include "app/schedule.h"

#include <fmt/format.h>

#include <cmath>

#include "app/app.h"
#include "media/format.h"

namespace fz {

namespace {

// Adds 0.5 and truncates toward zero, so 89.5 becomes 90.
int64_t rounded(double v) {
  return static_cast<int64_t>(v + 0.5);
}

double unixSeconds(SysClock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

}  // namespace

std::vector<ScheduleRow> scheduleRows(const std::vector<Item>& queue, int64_t position,
                                      int countdown, std::optional<double> currentStart) {
  std::vector<ScheduleRow> rows;
  bool projected = currentStart.has_value();
  double estimate = currentStart.value_or(0);
  for (int64_t i = std::max<int64_t>(position, 0); i < static_cast<int64_t>(queue.size()); ++i) {
    const Item& item = queue[static_cast<size_t>(i)];
    ScheduleRow row;
    row.title = displayTitle(item.Path);
    row.duration = rounded(item.Duration);
    if (projected) row.start = rounded(estimate);
    // Pages are shown for PDFs, and for text only when it has pages.
    if (item.kind() == "pdf" || (item.kind() == "text" && item.Pages > 0)) row.pages = item.Pages;
    row.data = item.kind() == "db";
    row.cc = item.Subs && item.Subs->Mode == "viewers" && item.Subtitles &&
             std::any_of(item.Subtitles->begin(), item.Subtitles->end(),
                         [](const Track& t) { return t.Text; });
    rows.push_back(row);
    // With a start of 1000, a duration of 90 and a countdown of 10, the next row starts at 1103.
    // After a document, no further starts are projected.
    if (projected) {
      if (item.isDocument())
        projected = false;
      else
        estimate += item.Duration + 3 + countdown;
    }
  }
  return rows;
}

std::string scheduleFingerprint(const std::vector<ScheduleRow>& rows) {
  std::string fingerprint;
  for (const ScheduleRow& row : rows)
    fingerprint += fmt::format("{}|{}|{}|{}\n", row.title, row.duration, row.cc ? "true" : "false",
                               row.start ? std::to_string(*row.start / 5) : "-");
  return fingerprint;
}

std::vector<ScheduleRow> App::schedule() const {
  std::optional<double> currentStart;
  // A start is projected only when the player is running the very entry at Position.
  if (player_.Running() && current_ && inQueue(cfg_.Position) &&
      cfg_.Queue[static_cast<size_t>(cfg_.Position)].id == current_->id) {
    if ((phase_ == "movie" || phase_ == "doc") && moviePos_) {
      // The sample time minus the seconds already played gives the start: 60 s in at a time of
      // 1100 means it started at 1040.
      currentStart = unixSeconds(moviePos_->at) - moviePos_->seconds;
    } else if (phase_ == "countdown") {
      // The entry starts the same 3 s after the countdown ends that scheduleRows adds between
      // items.
      currentStart = unixSeconds(countdownEnd_) + 3;
    }
  }
  // A countdown below 1 counts as none; fractions are truncated.
  const int countdown = cfg_.Countdown >= 1 ? static_cast<int>(cfg_.Countdown) : 0;
  return scheduleRows(cfg_.Queue, cfg_.Position, countdown, currentStart);
}

void App::sendSchedule() {
  if (!hostRunning() || hostStarting_) return;
  std::vector<ScheduleRow> rows = schedule();
  std::string fingerprint = scheduleFingerprint(rows);
  // Nothing is sent while the fingerprint is unchanged.
  if (fingerprint == scheduleSent_) return;
  scheduleSent_ = fingerprint;
  host_->SetSchedule(std::move(rows));
}

}  // namespace fz
