// The picture of a sound file: a glowing spectrum of what is heard, with the cover and the
// name and artist.
#pragma once

#include <string>
#include <vector>

namespace fz {

struct AudioCardGraph {
  std::string filter;  // the graph, without its output label: the caller adds "[v]"
  std::vector<std::string> tempFiles;
};

// The filter graph of a sound file's card. The sound comes from `soundInput` ("0:a:0"),
// passes the extra filters (may be empty) and leaves as [a]; input 1 is a black 1280 × 720
// background; `coverInput` is the input holding the cover picture, or -1 without one. The
// name is the title, or `fallback` when the title is empty. The texts are drawn from new
// temporary files, which the result lists.
AudioCardGraph audioCard(const std::string& title, const std::string& artist,
                         const std::string& fallback, int coverInput, const std::string& soundInput,
                         const std::string& extraFilters);

}  // namespace fz
