// The records crossing between the application and its site process survive the trip, and
// wrong types are refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "site/process/descriptor_passing.h"
#include "site/process/site_records.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

// Each record goes to JSON, through dump and parse, and back. This checks that fields survive as
// text, including a cue whose text holds a newline. The tracks are compared whole.
TEST(SiteRecords, TellsSurviveTheTrip) {
  SiteTell subs = subsTell("tok", {SubTrack{"0", "English", "en", true, {{1.5, 3, "Hi\nthere"}}},
                                   SubTrack{"1", "Deutsch", "de", false, {}}});
  std::string error;
  SiteTell back = siteTellFrom(Json::parse(toJson(subs).dump()), error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(back.Do, "subs");
  EXPECT_EQ(back.Token, "tok");
  EXPECT_EQ(back.Tracks, subs.Tracks);

  // ScheduleRow is filled by position. The two rows differ in which optional field is set. They
  // are compared through scheduleRowJson rather than directly.
  ScheduleRow movie{"Movie", 5400, 1700000000, std::nullopt, false, true};
  ScheduleRow pdf{"Slides", 60, std::nullopt, 12, false, false};
  SiteTell schedule = scheduleTell({movie, pdf});
  back = siteTellFrom(Json::parse(toJson(schedule).dump()), error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(back.Rows.size(), 2u);
  EXPECT_EQ(scheduleRowJson(back.Rows[0]), scheduleRowJson(movie));
  EXPECT_EQ(scheduleRowJson(back.Rows[1]), scheduleRowJson(pdf));

  // These two skip the text step and read the JSON value exactly as built.
  back = siteTellFrom(toJson(playingTell(Playing{"0123456789abcdef", "Film", true})), error);
  EXPECT_EQ(back.Playing.key, "0123456789abcdef");
  EXPECT_TRUE(back.Playing.paged);
  back = siteTellFrom(toJson(positionTell("tok", 12.25)), error);
  EXPECT_EQ(back.Position, 12.25);

  // SiteSetup is filled in field order; only Ports, MaxViewers, Stun and StunUrl are checked after
  // the trip.
  SiteSetup setup{"key", {{"api", 1}, {"hls", 2}},    "/t/site", "/t/outside", true, "", "", true,
                  10,    "stun:stun.example.org:3478"};
  SiteSetup setupBack = siteSetupFrom(toJson(setup), error);
  EXPECT_EQ(setupBack.Ports, setup.Ports);
  EXPECT_EQ(setupBack.MaxViewers, 10);
  EXPECT_TRUE(setupBack.Stun);
  EXPECT_EQ(setupBack.StunUrl, "stun:stun.example.org:3478");
  // plainTell sets only Do; On is set afterwards to show it is carried too.
  SiteTell stun = plainTell("stun");
  stun.On = true;
  back = siteTellFrom(toJson(stun), error);
  EXPECT_EQ(back.Do, "stun");
  EXPECT_TRUE(back.On);
  EXPECT_EQ(error, "");
}

TEST(SiteRecords, WrongTypesAreRefused) {
  // Each record is paired with the error siteTellFrom must report. The cases are a non-object, a
  // Do that is not text, and fields of the wrong type under subs, schedule and position, including
  // a cue given as a bare array and a row the reader does not accept.
  const std::pair<Json, std::string> cases[] = {
      {Json::array(), "bad record"},
      {{{"Do", 1}}, "bad Do"},
      {{{"Do", "subs"}, {"Tracks", "x"}}, "bad Tracks"},
      {{{"Do", "subs"}, {"Tracks", {{{"Cues", {{1, 2}}}}}}}, "bad Cues"},
      {{{"Do", "schedule"}, {"Rows", {"not json"}}}, "bad Rows"},
      {{{"Do", "position"}, {"Position", "soon"}}, "bad Position"},
  };
  // Only the error out parameter is checked; the returned record is ignored.
  for (const auto& [json, expected] : cases) {
    std::string error;
    siteTellFrom(json, error);
    EXPECT_EQ(error, expected) << json.dump();
  }
  std::string error;
  // 70000 is past the largest port number, 65535, so the whole Ports field is refused.
  siteSetupFrom({{"Ports", {{"api", 70000}}}}, error);
  EXPECT_EQ(error, "bad Ports");
  // Cleared so the next check cannot pass on the earlier text.
  error.clear();
  // B must be base64, and this text with a space and an exclamation mark is not.
  siteKeptFrom({{"Name", "bingo"}, {"B", "not base64!"}}, error);
  EXPECT_EQ(error, "bad B");
}

// A datagram socket pair carries a named descriptor. The receiver gets a working, close-on-exec
// descriptor for the same file. A name longer than kMaxHandedName is refused before anything is
// sent.
TEST(DescriptorPassing, AFileArrivesUnderItsName) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends), 0);
  test::TempDir dir;
  std::string path = dir.write("doc.txt", "the document");
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // The sender closes its own descriptor right away, and the receiver can still read the file
  // through the one it receives.
  EXPECT_EQ(sendDescriptor(ends[0], "token1", fd), "");
  ::close(fd);
  // Because this send is refused, the next receive gets token1 and the one after it gets the plain
  // datagram.
  EXPECT_EQ(sendDescriptor(ends[0], std::string(kMaxHandedName + 1, 't'), 0), "bad name");

  std::optional<Handed> handed = receiveDescriptor(ends[1]);
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->name, "token1");
  ASSERT_GE(handed->fd, 0);
  char text[32] = {};
  // 12 is the length of the file's text; the zeroed buffer ends the string for the compare below.
  EXPECT_EQ(::read(handed->fd, text, sizeof text), 12);
  EXPECT_STREQ(text, "the document");
  EXPECT_EQ(::fcntl(handed->fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  ::close(handed->fd);

  // A datagram without a descriptor arrives without one.
  ASSERT_EQ(::send(ends[0], "plain", 5, 0), 5);
  handed = receiveDescriptor(ends[1]);
  ASSERT_TRUE(handed);
  // A message without a descriptor still arrives, with fd set to -1 rather than nullopt.
  EXPECT_EQ(handed->fd, -1);
  ::shutdown(ends[1], SHUT_RDWR);
  // After shutdown a receive gives nullopt, which sets an ended socket apart from a message with
  // no descriptor.
  EXPECT_FALSE(receiveDescriptor(ends[1]));
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(SiteRecords, AFrameCrossesWithItsPictureOrItsError) {
  // The picture bytes include a zero byte, so they must cross as binary and not as C text. Pic is
  // filled as an empty first field, W, H, At and Title.
  SiteFrame frame{std::string("\x89PNG\0bytes", 10), {"", 768, 576, 12.5, "Film"}, ""};
  std::string error;
  SiteFrame back = siteFrameFrom(Json::parse(toJson(frame).dump()), error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(back.PNG, frame.PNG);
  EXPECT_EQ(back.Pic.W, 768);
  EXPECT_EQ(back.Pic.H, 576);
  EXPECT_EQ(back.Pic.At, 12.5);
  EXPECT_EQ(back.Pic.Title, "Film");
  // A frame carrying only Err comes back with that error; its picture is not checked.
  SiteFrame failed = siteFrameFrom(toJson(SiteFrame{"", {}, "no movie is playing"}), error);
  EXPECT_EQ(failed.Err, "no movie is playing");
  // PNG, like B above, must be base64.
  siteFrameFrom(Json{{"PNG", "not base64!"}}, error);
  EXPECT_EQ(error, "bad PNG");
}

}  // namespace
}  // namespace fz
