/*
 * Checks media/languages.h, which turns language tags, ISO 639 codes or English names into a
 * two-letter base, a display name and a short form. It also compares two tags and reads the host
 * language from LANG. The HostLanguage fixture saves LANG before each test and restores or unsets
 * it afterwards, because hostLanguage reads the live environment.
 */
#include "media/languages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace fz {
namespace {

TEST(Languages, BaseNameAndShortForm) {
  struct Case {
    const char* text;
    const char* base;
    const char* name;
    const char* shortForm;
  };
  // For text that names no language, the base is empty, the name is the text in upper case and the
  // short form is the text in lower case. Empty text shortens to "?", while "und" keeps "und" but
  // has no base or name. Region and script parts after "-" or "_" are dropped.
  for (const Case& c : std::initializer_list<Case>{
           {"", "", "", "?"},
           {"und", "", "", "und"},
           {"en", "en", "English", "en"},
           {"eng", "en", "English", "en"},
           {"EN", "en", "English", "en"},
           // Bibliographic ISO 639-2 codes read as their usual ones.
           {"fre", "fr", "French", "fr"},
           {"ger", "de", "German", "de"},
           {"chi", "zh", "Chinese", "zh"},
           // Deprecated codes are replaced.
           {"iw", "he", "Hebrew", "he"},
           {"pt-BR", "pt", "Portuguese", "pt"},
           {"pt_BR", "pt", "Portuguese", "pt"},
           {"zh-Hant-TW", "zh", "Chinese", "zh"},
           // English names, any case.
           {"English", "en", "English", "en"},
           {"french", "fr", "French", "fr"},
           // Languages without a two-letter code keep their three letters.
           {"tlh", "tlh", "Klingon", "tlh"},
           // What names no language.
           {"xx", "", "XX", "xx"},
           {"qaa", "", "QAA", "qaa"},
           {"Klingonese", "", "KLINGONESE", "klingonese"},
           {"en US", "", "EN US", "en us"},
           {"x-private", "", "X-PRIVATE", "x-private"},
       }) {
    EXPECT_EQ(languageBase(c.text), c.base) << c.text;
    EXPECT_EQ(languageName(c.text), c.name) << c.text;
    EXPECT_EQ(shortLanguage(c.text), c.shortForm) << c.text;
  }
}

TEST(Languages, NameTableMapsEnglishNamesToTwoLetters) {
  EXPECT_EQ(languageCodeForName("english"), "en");
  EXPECT_EQ(languageCodeForName("german"), "de");
  EXPECT_EQ(languageCodeForName("japanese"), "ja");
  // languageCodeForName is a plain lookup whose keys are lower case and hold only languages with a
  // two-letter code. This differs from the names languageBase accepts above, which match in any
  // case and include Klingon.
  EXPECT_EQ(languageCodeForName("English"), "");  // keys are lower case
  EXPECT_EQ(languageCodeForName("klingon"), "");  // no two-letter code
  EXPECT_EQ(languageCodeForName("unknown language"), "");
  EXPECT_EQ(languageCodeForName(""), "");
}

TEST(Languages, SameLanguage) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Empty text and "und" never match, even themselves, while unknown text such as "xx" matches
  // itself ignoring case. Known languages match across two- and three-letter codes, bibliographic
  // codes, English names and regions.
  for (const Case& c : std::initializer_list<Case>{
           {"eng", "en", true},
           {"fre", "fra", true},
           {"French", "fr", true},
           {"en-GB", "en-US", true},
           {"eng", "fre", false},
           {"", "", false},
           {"und", "und", false},
           {"und", "en", false},
           {"xx", "XX", true},
       }) {
    EXPECT_EQ(sameLanguage(c.a, c.b), c.same) << c.a << " / " << c.b;
  }
}

class HostLanguage : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* lang = std::getenv("LANG")) saved_ = lang;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("LANG", saved_->c_str(), 1);
    } else {
      ::unsetenv("LANG");
    }
  }
  // LANG as it stood before the test, or no value when it was unset, so TearDown can tell an empty
  // LANG from none.
  std::optional<std::string> saved_;
};

TEST_F(HostLanguage, ComesFromLangThenEnglish) {
  struct Case {
    const char* lang;  // null: unset
    const char* want;
  };
  // Only the part before "_", "-" or "." is read as a code. "C", "POSIX", an empty or unset LANG,
  // and a first part that is no code all give "en". English names are not read here, so
  // "french_FR" also gives "en".
  for (const Case& c : std::initializer_list<Case>{
           {"fr_FR.UTF-8", "fr"},
           {"de", "de"},
           {"pt-BR", "pt"},
           {"ger.ISO-8859-1", "de"},
           {"C", "en"},
           {"C.UTF-8", "en"},
           {"POSIX", "en"},
           {"", "en"},
           {nullptr, "en"},
           {"french_FR", "en"},
       }) {
    if (c.lang) {
      ::setenv("LANG", c.lang, 1);
    } else {
      ::unsetenv("LANG");
    }
    EXPECT_EQ(hostLanguage(), c.want) << (c.lang ? c.lang : "(unset)");
  }
}

}  // namespace
}  // namespace fz
