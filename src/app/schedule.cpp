// The guests' schedule: what plays now and next, with projected start times.
#include <fmt/format.h>

#include <cmath>

#include "app/app.h"
#include "media/format.h"

namespace fz {

namespace {

int64_t rounded(double v) {
  return static_cast<int64_t>(v + 0.5);
}

double unixSeconds(SysClock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

}  // namespace

std::vector<ScheduleRow> App::schedule() const {
  std::vector<ScheduleRow> rows;
  bool projected = false;
  double estimate = 0;
  if (player_.Running() && current_ && inQueue(cfg_.Position) &&
      cfg_.Queue[static_cast<size_t>(cfg_.Position)].id == current_->id) {
    if ((phase_ == "movie" || phase_ == "doc") && moviePos_) {
      projected = true;
      estimate = unixSeconds(moviePos_->at) - moviePos_->seconds;
    } else if (phase_ == "countdown") {
      projected = true;
      estimate = unixSeconds(countdownEnd_) + 3;
    }
  }
  const int countdown = cfg_.Countdown >= 1 ? static_cast<int>(cfg_.Countdown) : 0;
  for (int64_t i = std::max<int64_t>(cfg_.Position, 0); i < static_cast<int64_t>(cfg_.Queue.size());
       ++i) {
    const Item& item = cfg_.Queue[static_cast<size_t>(i)];
    ScheduleRow row;
    row.title = displayTitle(item.Path);
    row.duration = rounded(item.Duration);
    if (projected) row.start = rounded(estimate);
    if (item.kind() == "pdf" || (item.kind() == "text" && item.Pages > 0)) row.pages = item.Pages;
    row.data = item.kind() == "db";
    row.cc = item.Subs && item.Subs->Mode == "viewers" && item.Subtitles &&
             std::any_of(item.Subtitles->begin(), item.Subtitles->end(),
                         [](const Track& t) { return t.Text; });
    rows.push_back(row);
    if (projected) {
      if (item.isDocument())
        projected = false;
      else
        estimate += item.Duration + 3 + countdown;
    }
  }
  return rows;
}

void App::sendSchedule() {
  if (!hostRunning() || hostStarting_) return;
  std::vector<ScheduleRow> rows = schedule();
  std::string fingerprint;
  for (const ScheduleRow& row : rows)
    fingerprint += fmt::format("{}|{}|{}|{}\n", row.title, row.duration, row.cc ? "true" : "false",
                               row.start ? std::to_string(*row.start / 5) : "-");
  if (fingerprint == scheduleSent_) return;
  scheduleSent_ = fingerprint;
  host_->SetSchedule(std::move(rows));
}

}  // namespace fz
