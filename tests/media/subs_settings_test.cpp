/*
 * Checks how SubsSettings is written to JSON and read back, including from partial or wrongly
 * typed input.
 */
#include "media/subs_settings.h"

#include <gtest/gtest.h>

namespace fz {
namespace {

TEST(SubsSettingsJson, NewSettingsAreOffWithNoFiles) {
  Json j = SubsSettings{};
  // burn is left out while it is empty, but offset and files are always written.
  EXPECT_EQ(j.dump(), R"js({"mode":"off","offset":0.0,"files":[]})js");
}

TEST(SubsSettingsJson, RoundTripsWithBurn) {
  SubsSettings s{"burn", "file:/m/a.srt", -1.5, {"/m/a.srt", "/m/b.srt"}};
  Json j = s;
  EXPECT_EQ(
      j.dump(),
      R"js({"mode":"burn","burn":"file:/m/a.srt","offset":-1.5,"files":["/m/a.srt","/m/b.srt"]})js");
  EXPECT_EQ(j.get<SubsSettings>(), s);
}

TEST(SubsSettingsJson, ReadingToleratesMissingAndWrongMembers) {
  struct Case {
    const char* json;
    SubsSettings want;
  };
  // Reading keeps each member that has the right type and gives the rest their defaults. Entries
  // of files that aren't strings are skipped, and null reads as the defaults.
  for (const Case& c : std::initializer_list<Case>{
           {"{}", SubsSettings{}},
           {"null", SubsSettings{}},
           {R"js({"mode":"viewers"})js", SubsSettings{"viewers", "", 0, {}}},
           {R"js({"offset":2,"files":["/a.srt",3,null,"/b.srt"]})js",
            SubsSettings{"off", "", 2, {"/a.srt", "/b.srt"}}},
           {R"js({"mode":7,"burn":false,"offset":"x","files":"/a.srt"})js", SubsSettings{}},
       }) {
    EXPECT_EQ(Json::parse(c.json).get<SubsSettings>(), c.want) << c.json;
  }
}

}  // namespace
}  // namespace fz
