// The guests' schedule built from the queue: rows, projected starts and what guests notice.
#include "app/schedule.h"

#include <gtest/gtest.h>

#include "media/format.h"

namespace fz {
namespace {

// An empty kind is what the video entries in these tests use.
Item entry(const std::string& path, double seconds, const std::string& kind = "") {
  Item item;
  item.Path = path;
  item.Duration = seconds;
  item.Kind = kind;
  return item;
}

// Gives the item exactly one subtitle track, a text track or not, with the given subtitle mode.
Item withSubtitles(Item item, const std::string& mode, bool text) {
  SubsSettings settings;
  settings.Mode = mode;
  item.Subs = settings;
  Track track;
  track.Text = text;
  item.Subtitles = std::vector<Track>{track};
  return item;
}

// Rows begin at the position, and starts add each entry's duration plus 3 seconds plus the
// countdown. Without a countdown: 1000 + 60.4 + 3 = 1063.4, shown as 1063; then + 30 + 3 = 1096.4,
// shown as 1096. The document row still gets a start, but nothing after it does.
TEST(Schedule, ProjectsStartsUntilADocument) {
  Item pdf = entry("/m/Notes.pdf", 0, "pdf");
  pdf.Pages = 12;
  std::vector<Item> queue = {entry("/m/Played.mp4", 100), entry("/m/Now.mp4", 60.4),
                             entry("/m/Song.mp3", 30, "audio"), pdf, entry("/m/Later.mp4", 90)};
  struct Case {
    const char* name;
    int64_t position;
    int countdown;
    std::optional<double> start;
    std::vector<std::optional<int64_t>> starts;
  };
  // Position -1 lists all five rows from 0: 0, 0 + 100 + 3 = 103, 166.4 and 199.4, then no start.
  // Position 3 lists only Notes and Later, and position 5 lists no rows. Without a start time, no
  // row has one.
  const Case cases[] = {
      // 1000 + 60.4 + 3 + 5 = 1068.4; + 30 + 3 + 5 = 1106.4; nothing after the document.
      {"playing", 1, 5, 1000.0, {1000, 1068, 1106, std::nullopt}},
      {"no countdown", 1, 0, 1000.0, {1000, 1063, 1096, std::nullopt}},
      {"nothing running",
       1,
       5,
       std::nullopt,
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"from the document", 3, 5, 2000.0, {2000, std::nullopt}},
      {"before the start", -1, 0, 0.0, {0, 103, 166, 199, std::nullopt}},
      {"past the end", 5, 5, 1000.0, {}},
  };
  for (const Case& c : cases) {
    // The row count checked first guards the indexed loop below against a shorter result.
    std::vector<ScheduleRow> rows = scheduleRows(queue, c.position, c.countdown, c.start);
    ASSERT_EQ(rows.size(), c.starts.size()) << c.name;
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(rows[i].start, c.starts[i]) << c.name << " row " << i;
  }
}

TEST(Schedule, RowsSayWhatEachEntryIs) {
  Item pdf = entry("/m/Notes.pdf", 0, "pdf");
  pdf.Pages = 12;
  Item text = entry("/m/Story.md", 0, "text");
  text.Pages = 4;
  Item unpaged = entry("/m/Draft.md", 0, "text");
  std::vector<Item> queue = {entry("/m/The.Movie.2019.mp4", 5399.6),
                             pdf,
                             text,
                             unpaged,
                             entry("/m/Shop.sqlite", 0, "db"),
                             withSubtitles(entry("/m/Shown.mkv", 10), "viewers", true),
                             withSubtitles(entry("/m/Burnt.mkv", 10), "burn", true),
                             withSubtitles(entry("/m/Pictures.mkv", 10), "viewers", false)};
  std::vector<ScheduleRow> rows = scheduleRows(queue, 0, 0, std::nullopt);
  ASSERT_EQ(rows.size(), queue.size());
  // 5399.6 seconds rounds to 5400, not down to 5399.
  EXPECT_EQ(rows[0].duration, 5400);
  EXPECT_EQ(rows[0].title, displayTitle(queue[0].Path));
  EXPECT_EQ(rows[0].pages, std::nullopt);
  EXPECT_EQ(rows[1].pages, 12);
  EXPECT_EQ(rows[2].pages, 4);
  EXPECT_EQ(rows[3].pages, std::nullopt);  // a text whose pages nobody has counted yet
  // Only the "db" entry is marked as data; a paged document is not.
  EXPECT_TRUE(rows[4].data);
  EXPECT_FALSE(rows[1].data);
  // Subtitles are offered only to viewers, and only when a text track exists.
  EXPECT_TRUE(rows[5].cc);
  // Burn mode gives no cc even though the track is text.
  EXPECT_FALSE(rows[6].cc);
  EXPECT_FALSE(rows[7].cc);
  EXPECT_FALSE(rows[0].cc);
}

TEST(Schedule, TheFingerprintChangesWithWhatGuestsNotice) {
  std::vector<Item> queue = {entry("/m/First.mp4", 60), entry("/m/Second.mp4", 30)};
  // The base fingerprint is for position 0, countdown 5 and start 1000. Each check below changes
  // one input.
  const std::string base = scheduleFingerprint(scheduleRows(queue, 0, 5, 1000.0));
  // A start that moves within the same 5 s step is the same schedule.
  EXPECT_EQ(scheduleFingerprint(scheduleRows(queue, 0, 5, 1001.0)), base);
  // 1005 falls in the next 5 s step, so it counts as a change. So do a missing start, a later
  // position, one more second of duration, and a subtitle offer.
  EXPECT_NE(scheduleFingerprint(scheduleRows(queue, 0, 5, 1005.0)), base);
  EXPECT_NE(scheduleFingerprint(scheduleRows(queue, 0, 5, std::nullopt)), base);
  EXPECT_NE(scheduleFingerprint(scheduleRows(queue, 1, 5, 1000.0)), base);
  std::vector<Item> longer = queue;
  longer[1].Duration = 31;
  EXPECT_NE(scheduleFingerprint(scheduleRows(longer, 0, 5, 1000.0)), base);
  std::vector<Item> subtitled = queue;
  subtitled[1] = withSubtitles(subtitled[1], "viewers", true);
  EXPECT_NE(scheduleFingerprint(scheduleRows(subtitled, 0, 5, 1000.0)), base);
}

}  // namespace
}  // namespace fz
