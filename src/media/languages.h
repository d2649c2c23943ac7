// Language codes and English language names.
#pragma once

#include <string>

namespace fz {

std::string languageBase(const std::string& text);   // "eng" -> "en", "French" -> "fr"
std::string languageName(const std::string& text);   // "eng" -> "English"
std::string shortLanguage(const std::string& text);  // "?" for empty, else the base or the text
bool sameLanguage(const std::string& a, const std::string& b);
std::string hostLanguage();  // from LANG, else "en"

// The two-letter code of an English language name ("english" -> "en"), or empty.
std::string languageCodeForName(const std::string& lowerName);

}  // namespace fz
