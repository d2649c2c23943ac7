#include "media/languages.h"

#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

#include "media/text_case.h"

namespace fz {
namespace {

std::string englishName(const char* language) {
  icu::UnicodeString name;
  icu::Locale(language).getDisplayLanguage(icu::Locale::getEnglish(), name);
  std::string text;
  name.toUTF8String(text);
  return text;
}

// The language of a BCP 47 tag, canonicalised ("fre" -> "fr", "eng" -> "en"), when the whole
// text is a well-formed tag of a language ICU knows; otherwise empty.
std::string parseTagLanguage(const std::string& text) {
  if (text.empty() || text.size() > 200) return {};
  std::string tag = text;
  for (char& c : tag) {
    if (c == '_') c = '-';  // "pt_BR" as the system writes it
  }
  char localeId[ULOC_FULLNAME_CAPACITY];
  int32_t parsed = 0;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = uloc_forLanguageTag(tag.c_str(), localeId, sizeof localeId, &parsed, &status);
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0 ||
      parsed != static_cast<int32_t>(text.size())) {
    return {};
  }
  icu::Locale locale(localeId);
  status = U_ZERO_ERROR;
  locale.canonicalize(status);
  if (U_FAILURE(status) || locale.isBogus()) return {};
  std::string language = locale.getLanguage();
  if (language.empty() || language == "und") return {};
  // ICU answers with the code itself for languages it has no name for.
  std::string name = englishName(language.c_str());
  if (name.empty() || name == language) return {};
  return language;
}

// Lower-case English language names to their two-letter codes, built once.
const std::map<std::string, std::string>& languageNameTable() {
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> names;
    std::map<std::string_view, bool> known;
    for (const char* const* code = uloc_getISOLanguages(); *code; ++code)
      known[*code] = true;
    char pair[3] = {0, 0, 0};
    for (char first = 'a'; first <= 'z'; ++first) {
      for (char second = 'a'; second <= 'z'; ++second) {
        pair[0] = first;
        pair[1] = second;
        if (!known.count(pair)) continue;
        std::string name = englishName(pair);
        if (name.empty() || name == pair || name.find("Unknown") != std::string::npos) continue;
        names[lowerText(name)] = pair;  // a later pair with the same name wins
      }
    }
    return names;
  }();
  return table;
}

bool isUnset(const std::string& text) {
  return text.empty() || text == "und";
}

}  // namespace

std::string languageCodeForName(const std::string& lowerName) {
  const auto& table = languageNameTable();
  auto it = table.find(lowerName);
  return it == table.end() ? std::string() : it->second;
}

std::string languageBase(const std::string& text) {
  if (isUnset(text)) return {};
  std::string code = languageCodeForName(lowerText(text));
  if (!code.empty()) return code;
  return parseTagLanguage(text);
}

std::string languageName(const std::string& text) {
  if (isUnset(text)) return {};
  std::string base = languageBase(text);
  if (base.empty()) return upperText(text);
  return englishName(base.c_str());
}

std::string shortLanguage(const std::string& text) {
  if (text.empty()) return "?";
  std::string base = languageBase(text);
  return base.empty() ? lowerText(text) : base;
}

bool sameLanguage(const std::string& a, const std::string& b) {
  if (isUnset(a) || isUnset(b)) return false;
  return shortLanguage(a) == shortLanguage(b);
}

std::string hostLanguage() {
  // LANG such as "fr_FR.UTF-8", "de", "pt-BR"; "C" and "POSIX" name no language.
  const char* lang = std::getenv("LANG");
  std::string_view value = lang ? lang : "";
  size_t letters = 0;
  while (letters < value.size() && letters < 4 &&
         ((value[letters] >= 'a' && value[letters] <= 'z') ||
          (value[letters] >= 'A' && value[letters] <= 'Z'))) {
    ++letters;
  }
  bool ends = letters == value.size() || value[letters] == '_' || value[letters] == '.' ||
              value[letters] == '-';
  if (letters >= 2 && letters <= 3 && ends)
    return shortLanguage(std::string(value.substr(0, letters)));
  return "en";
}

}  // namespace fz
