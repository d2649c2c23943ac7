// Kinds of files, told by their extensions.
#pragma once

#include <string>

namespace fz {

// The lower-cased extension of the last path element, with its dot; empty without one.
std::string ext(const std::string& path);

// The last path element without its extension.
std::string stem(const std::string& path);

// The last path element.
std::string baseName(const std::string& path);

// A movie, sound, PDF, database or text document by its extension.
bool shareable(const std::string& path);

// "pdf", "db", "text", "audio", or "video" for anything else.
std::string kindOf(const std::string& path);

// ".srt", ".vtt", ".ass" or ".ssa".
bool isSubtitleFile(const std::string& path);

// The document converter's format name for a text document ("docx", "markdown"...); empty
// otherwise.
std::string textFormat(const std::string& path);

// A subtitle codec that can be shown as text cues.
bool isTextSubtitleCodec(const std::string& codec);

}  // namespace fz
