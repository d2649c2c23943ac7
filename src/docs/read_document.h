// Turning a text document into the office text guests read: pandoc in a work folder of its
// own, then the rewriter.
#pragma once

#include <chrono>
#include <string>

#include "docs/picture_file.h"

namespace fz {

class WasmTool;

// What the reading needs beside the document.
struct ReadingTools {
  WasmTool* pandoc = nullptr;  // owned by the host's session; null: no pandoc
  std::string tmp;             // where the work folders go
  PictureOffer offer;          // where the document's pictures go
};

struct ReadResult {
  std::string text;
  std::string error;
};

inline constexpr const char* kNoPandoc = "documents can't be read in this build";

// `readDocument`: the office text of the document `name` (its extension picks the reader)
// with these bytes, for the viewer. Errors: "can't read .pages files", "documents can't be
// read in this build", "couldn't read talk.pptx: <reason>". The work folder
// ("fizzmoot-read-" and random characters, in `tools.tmp`) goes on every way out.
ReadResult readDocument(std::chrono::milliseconds limit, const std::string& name,
                        const std::string& bytes, const std::string& viewer,
                        const ReadingTools& tools);

// pandoc's arguments for an input of this extension and format, run in the work folder.
std::vector<std::string> pandocArguments(const std::string& extension, const std::string& format);

// The reason pandoc failed: the first line of its error output that is no warning, trimmed,
// else the run's own error; a passed time limit always wins.
std::string pandocReason(const std::string& runError, const std::string& errorOutput);

}  // namespace fz
