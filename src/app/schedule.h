// The guests' schedule: what plays now and next, with projected start times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/item.h"
#include "web/feed_types.h"

namespace fz {

// The rows of the queue from `position` on (from the start when it is below 0). With
// `currentStart`, the time in seconds since 1970 at which the entry at `position` started
// or will start, each row gets a projected start: the one before it plus its length, 3 s
// between items and the countdown; nothing is projected past a document, which lasts as
// long as its readers take.
std::vector<ScheduleRow> scheduleRows(const std::vector<Item>& queue, int64_t position,
                                      int countdown, std::optional<double> currentStart);

// What guests would notice of a schedule: titles, lengths, subtitles and starts to 5 s.
std::string scheduleFingerprint(const std::vector<ScheduleRow>& rows);

}  // namespace fz
